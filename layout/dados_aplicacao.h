#pragma once

#include <QChar>

namespace tavir {

//! How the application runs the rules; other subsystems set it before they validate.
class TDadosAplicacao
{
public:
    //! The validation-kind letter the rules are matched against.
    QChar TipoValidacao = QLatin1Char('V');
    //! The obligation letter the rules are matched against.
    QChar Obrigatoriedade = QLatin1Char('D');
    //! The profile letter the rules are matched against.
    QChar PerfilValidacao = QLatin1Char('f');
    //! The automatic calculations are running.
    bool ExecutandoCalculosAutomaticos = false;
    //! A migration is running.
    bool ExecutandoMigracao = false;
    //! A capsule is being read.
    bool ExecutandoLeituraCapsula = false;
    //! Record lines also carry the application's own fields.
    bool ExportarCamposVirtuais = false;
};

} // namespace tavir
