#pragma once

#include <QString>

namespace tavir {

//! The signer's certificate settings, in the section "Certificados" of the program's settings
//! file ("<programa>.ini" in the program folder).
class TConfiguracaoCertificados
{
public:
    static QString arquivoConfiguracoes();
    //! The PKCS#11 module that reaches the tokens and smart cards (key "ModuloPKCS11"); the
    //! system's p11-kit proxy module when the key is missing or blank.
    static QString ModuloPKCS11();
};

} // namespace tavir
