#pragma once

#include "platform/zip/zip_archive.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavir {

class TDM;

//! A media archive (".ZIP" with its INDICE.xml) unpacked into a fresh private folder, removed with
//! the object. The entries are flattened to their bare names; an archive with unsafe names (a
//! parent folder, an absolute path, a link), names that collide once flattened, or beyond the
//! limits is refused whole.
class TMidiaZip
{
public:
    //! Unpacks the archive; raises TavirError "Erro extraindo o zip. Mensagem: " + cause for an
    //! archive it refuses, "Midia inválida para este processamento." without INDICE.xml and
    //! "Arquivo Inválido." for an index it cannot read.
    TMidiaZip(const QString &pArquivo, const QString &pSenha, const zip::ZipLimits &pLimites = {});
    ~TMidiaZip();
    TMidiaZip(const TMidiaZip &) = delete;
    TMidiaZip &operator=(const TMidiaZip &) = delete;

    //! The private folder.
    const QString &Pasta() const noexcept { return m_pasta; }
    //! The inner file the index names: Data + "_" + Protocolo (6 digits) + "_" + Sequencial
    //! (4 digits) of its last entry, reduced to [A-Za-z0-9_.-], inside the folder.
    const QString &ArquivoLeitura() const noexcept { return m_arquivo; }
    //! IndSistema of that entry ("ZET2", "PRUMO").
    const QString &Sistema() const noexcept { return m_sistema; }
    //! The extension the inner file is read as: ".ZET", ".PRUMO", or empty.
    QString Extensao() const;

private:
    QString m_pasta;
    QString m_arquivo;
    QString m_sistema;
};

//! A name from outside reduced to letters, digits, "_", "." and "-" (other characters dropped),
//! never "." or "..".
QString NomeSeguro(const QString &pNome);

//! True when the media index (REMESSA.IND lines) describes the taxpayer and dates given and names
//! the hash of the period's generation in a 9020 line; its first line is skipped. Raises
//! TavirError "Conteúdo desconhecido. Verifique arquivo informado." when the line after it is
//! neither a 0000 nor a "LFPD" line.
bool ConfereIndiceGiam(const QStringList &pIndice, const QString &pCNPJ, const QString &pIE, const QString &pNome,
                       const QString &pDataIni, const QString &pDataFim, const QString &pHashGeracao);

//! The period's main generation (CODIGO_GERACAO_PAI 0): its code and HASH_GERACAO; 0 and empty
//! when the period has none.
int GeracaoPrincipal(TDM &pDM, int pMovimento, QString *pHash = nullptr);

//! What the delivery rows of an added GI-ICMS capsule are made of.
struct TDadosEntregaGiam
{
    //! The receipt line ("|9995|...") of the media index.
    QString Linha9995;
    QString SerieCertificadoDigital;
    QString HashAssinatura;
    //! CRC-32 of the remittance text and of the capsule file, 8 upper-case hex digits.
    QString CRCArquivoTxt;
    QString CRCCapsula;
    //! The media's index lines and capsule name, and the generation folder.
    QStringList Indice;
    QString NomeCapsula;
    QString LocalGeracao;
    //! The control record's transmission protocol (20 characters).
    QString ProtocoloTransmissao;
    //! The add's obligation letter.
    QString Obrigatoriedade;
    //! The clock of a transmission date that does not decode.
    std::function<QDateTime()> Agora;
};

//! Writes the capsule's generation under pCodigoGeracao of the open period, its signature and,
//! when the receipt holds a transmission protocol, its transmission, in the connection's current
//! transaction; each row's CHECKREG is computed once every column is set. A receipt date that
//! does not decode raises EConvertError.
void GravaDadosEntregaGiam(TDM &pDM, const TDadosEntregaGiam &pDados, int pCodigoGeracao);

} // namespace tavir
