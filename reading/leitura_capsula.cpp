// A delivered capsule read back into the database. The capsule is copied into a private folder of
// the read's own before anything unpacks it, so the scratch folders of the capsule services and
// the names the capsule carries stay inside that folder, which goes with the read.

#include "reading/leitura_capsula.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/tabela_auto_incremento.h"
#include "media/ger_midia.h"
#include "media/recibo_capsula.h"
#include "periods/gravacao_p.h"
#include "periods/perfis_contribuinte.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "reading/despacho_blocos.h"
#include "reading/importacao_arquivo.h"
#include "util/file_routines.h"
#include "util/text_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace tavir {

namespace capsula_p {

using Recibo = TReciboCapsulaTAVIR;

// Used by both catches of Executa. A TavirError hands over its own text as it is; for other
// exceptions the bytes of what() are decoded in the local 8-bit encoding.
QString mensagemCapsula(const std::exception &e)
{
    if (const auto *t = dynamic_cast<const TavirError *>(&e))
        return t->message();
    return QString::fromLocal8Bit(e.what());
}

//! A fresh private folder for one capsule, removed with everything in it when it goes.
std::unique_ptr<QTemporaryDir> pastaPrivada()
{
    // QTemporaryDir replaces the XXXXXX with a unique suffix and deletes the folder in its
    // destructor. Holding it by unique_ptr lets Executa declare the owner outside its try block
    // and fill it inside.
    auto d = std::make_unique<QTemporaryDir>(AppPaths::privateScratchDir() + QStringLiteral("/capsula-XXXXXX"));
    // The constructor does not throw when the folder cannot be made, so it has to be asked here.
    if (!d->isValid())
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta de trabalho da cápsula: %1").arg(d->errorString()));
    return d;
}

//! The capsule copied into the private folder under a fixed name: its own name plays no part.
QString copiaParaPasta(const QString &pCapsula, const QTemporaryDir &pPasta)
{
    // QFile::copy does not overwrite, so this name works once per folder; both callers pass a
    // folder just made.
    const QString copia = pPasta.filePath(QStringLiteral("capsula.tavir"));
    if (!QFile::copy(pCapsula, copia))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(pCapsula));
    return copia;
}

// True when the path, with links and ".." resolved, lies under the private folder. The slash added
// to the root keeps a sibling such as "capsula-ab12cdX" from matching "capsula-ab12cd". A file
// that does not exist has an empty canonical path and gives false.
bool dentroDe(const QString &pCaminho, const QTemporaryDir &pPasta)
{
    const QString raiz = QDir(pPasta.path()).canonicalPath() + QLatin1Char('/');
    return QFileInfo(pCaminho).canonicalFilePath().startsWith(raiz);
}

//! The fields of a summary line split at every "|" (field n at position n).
QStringList campos(const QString &pLinha)
{
    // Empty parts are kept, and the leading "|" makes position 0 empty: "|0030|A|B|" gives "",
    // "0030", "A", "B", "". The record's id is therefore at 1 and its first data field at 2.
    return pLinha.split(QLatin1Char('|'));
}

// A position past the end reads as empty, so a record shorter than expected gives blank fields
// instead of an index error.
QString campo(const QStringList &pCampos, int n)
{
    return n < pCampos.size() ? pCampos[n] : QString();
}

// The value of the first "key=value" line with this key. The "=" belongs to the prefix, so a
// longer key that begins alike does not match. A missing key and an empty value both give an empty
// string.
QString valorChave(const QStringList &pResumo, const QString &pChave)
{
    const QString prefixo = pChave + QLatin1Char('=');
    for (const QString &l : pResumo)
        if (l.startsWith(prefixo))
            return l.mid(prefixo.size());
    return QString();
}

// Cuts by position without checking: "01032024" becomes "01/03/2024" and an empty field becomes
// "//". Executa parses the start date later and refuses such a text.
QString dataBarras(const QString &ddmmyyyy)
{
    return ddmmyyyy.mid(0, 2) + QLatin1Char('/') + ddmmyyyy.mid(2, 2) + QLatin1Char('/') + ddmmyyyy.mid(4, 4);
}

// Codes are compared as text, so "1" does not find "01". The search moves the shared list's cursor
// and leaves the list open. No combos, no such list or no matching code gives an empty
// description.
QString descricao(const TDMCombos *pCombos, const char *pLista, const QString &pCodigo)
{
    TMemData *l = pCombos ? pCombos->Lista(QLatin1String(pLista)) : nullptr;
    if (!l)
        return QString();
    if (!l->Active())
        l->Open();
    for (l->First(); !l->Eof(); l->Next())
        if (l->FieldByName(QStringLiteral("CODIGONUMERICO")).AsString() == pCodigo)
            return l->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    return QString();
}

// A date "dd/mm/yyyy" and a time "hh:nn:ss" read by position; invalid when they do not convert.
QDateTime momento(const QString &pData, const QString &pHora)
{
    // A part that is not a number becomes -1, which is no month, day, hour, minute or second. The
    // separators are not looked at: in "05/03/2024" the day is read at 0, the month at 3 and the
    // year at 6.
    const auto n = [](const QString &t, int i, int c) {
        bool ok = false;
        const int v = t.mid(i, c).toInt(&ok);
        return ok ? v : -1;
    };
    const QDate d(n(pData, 6, 4), n(pData, 3, 2), n(pData, 0, 2));
    const QTime h(n(pHora, 0, 2), n(pHora, 3, 2), n(pHora, 6, 2));
    // Both halves must hold: a good date with an unreadable time gives no moment at all, not
    // midnight.
    return d.isValid() && h.isValid() ? QDateTime(d, h) : QDateTime();
}

// Lets an unreadable moment go into its column as an empty value instead of stopping the insert.
FbValue momentoOuNulo(const QDateTime &t)
{
    return t.isValid() ? FbValue(t) : FbValue();
}

//! The inscription as a folder name: letters and digits only.
QString pastaDaInscricao(const QString &pIE)
{
    // The inscription comes from the capsule and becomes one level of the copy's path, so a
    // separator or dots in it would change where the copy lands. "12.345-6" raises, and so does an
    // empty one; blanks around it are trimmed first.
    static const QRegularExpression simples(QStringLiteral("^[0-9A-Za-z]{1,20}$"));
    const QString ie = pIE.trimmed();
    if (!simples.match(ie).hasMatch())
        throw TavirError(QStringLiteral("Inscrição estadual inválida para a cópia da cápsula: \"%1\".").arg(pIE));
    return ie;
}

} // namespace capsula_p

// Unpacks the summary from the private copy, picks out the records 0000, 0002 and 9995, fills the
// taxpayer's data, rejects contents that cannot be read back and then reads the receipt. Arquivo
// keeps the path given, not that of the private copy, because Executa later unpacks and copies the
// capsule from there.
TRemessaCapsula LeRemessaCapsula(const QString &pCapsula, const QString &pEntrega, const TDMCombos *pCombos)
{
    using namespace capsula_p;
    TRemessaCapsula r;
    r.Arquivo = pCapsula;
    // The folder lives until the function returns or throws; by then the result holds nothing but
    // text.
    const auto pasta = pastaPrivada();
    QStringList resumo;
    TdmGerMidia::extrairDocumentoResumo(copiaParaPasta(pCapsula, *pasta), resumo, pEntrega);

    QStringList c0000, c0002;
    QString linhaRecibo;
    for (const QString &l : resumo) {
        // Six characters cover the id with both bars, as in "|0000|". If a record is repeated, the
        // last one counts.
        const QString id = l.left(6);
        if (id == QLatin1String("|0000|"))
            c0000 = campos(l);
        else if (id == QLatin1String("|0002|"))
            c0002 = campos(l);
        else if (id == QLatin1String("|9995|"))
            linhaRecibo = l;
    }
    // Splitting a line yields at least one part, so an empty list means that the summary had no
    // record 0000.
    if (c0000.isEmpty())
        throw TavirError(QStringLiteral("Conteúdo desconhecido. Verifique arquivo informado."));
    // Field 19 stands in when field 6 is blank.
    r.CNPJ_CPF = campo(c0000, 6).trimmed();
    if (r.CNPJ_CPF.isEmpty())
        r.CNPJ_CPF = campo(c0000, 19).trimmed();
    r.IE = campo(c0000, 8);
    r.IM = campo(c0000, 10);
    r.Empresa = campo(c0000, 5);
    r.DataInicial = dataBarras(campo(c0000, 3));
    r.DataFinal = dataBarras(campo(c0000, 4));
    r.Finalidade = descricao(pCombos, "mdtFinalidade", campo(c0000, 14));
    r.CodConteudo = campo(c0000, 15);
    r.Conteudo = descricao(pCombos, "mdtConteudoArquivo", r.CodConteudo);
    // With "N" the state comes from field 7 of record 0000. With another value, or with the key
    // absent, it comes from field 2 of record 0002, and stays empty when that record is missing
    // too.
    r.ContribuinteSubstitutoNaUF = valorChave(resumo, QStringLiteral("contribuinte_substituto_na_uf"));
    if (r.ContribuinteSubstitutoNaUF == QLatin1String("N"))
        r.UF = campo(c0000, 7);
    else if (!c0002.isEmpty())
        r.UF = campo(c0002, 2);

    bool ok = false;
    // An empty or non-numeric code raises here, so it cannot pass for content 0 in the switch
    // below.
    const int conteudo = r.CodConteudo.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(r.CodConteudo));
    // Contents 20, 21 and 30 go on; the rest raise. For example 91 gets the Prumo message, 92 the
    // not-yet-supported one and 55 the unknown-content one.
    switch (conteudo) {
    case 20:
    case 21:
    case 30:
        break;
    case 0:
    case 1:
    case 91:
        throw TavirError(QStringLiteral("Arquivo com conteúdo Prumo, utilize adicionar documentos para incorporar este tipo de documento."));
    case 40:
    case 90:
    case 92:
    case 93:
    case 99:
        throw TavirError(QStringLiteral(
            "Arquivo com conteúdo ainda não suportado nesta versão. Aguarde nova versão com esta compatibilidade."));
    default:
        throw TavirError(QStringLiteral("Conteúdo desconhecido. Verifique arquivo informado."));
    }

    // The receipt takes the whole 9995 line, not its split fields.
    Recibo recibo;
    recibo.unserialize(linhaRecibo);
    r.Sistema = recibo.valor(Recibo::Geracao_SOFTWARE);
    r.Versao = recibo.valor(Recibo::Geracao_VERSAO_DO_SOFTWARE);
    // Text for the list, never parsed again: GravaDadosEntrega takes date and time from the
    // receipt itself. With both empty a single blank is left.
    r.Geracao = recibo.valor(Recibo::Geracao_DATA) + QLatin1Char(' ') + recibo.valor(Recibo::Geracao_HORA);
    r.Regras = recibo.valor(Recibo::Geracao_VERSAO_DA_REGRA);
    r.Recibo = recibo.valor(Recibo::Geracao_RECIBO);
    r.Protocolo = recibo.valor(Recibo::Geracao_PROTOCOLO);
    r.Transmissao = recibo.valor(Recibo::Transmissao_DATA) + QLatin1Char(' ') + recibo.valor(Recibo::Transmissao_HORA);
    // The accountant's hash is the fallback when the responsible's is blank. The value ends up in
    // HASH_ASSINATURA.
    r.HashArquivo = recibo.valor(Recibo::AssinaturaResponsavel_HASH);
    if (r.HashArquivo.trimmed().isEmpty())
        r.HashArquivo = recibo.valor(Recibo::AssinaturaContabilista_HASH);
    return r;
}

// The GERACAO row goes in first, because the signature and transmission rows carry its key. Each
// row is stamped with its checksum right after its insert, so a column changed later in the same
// transaction needs a new stamp.
void TLeituraCapsula::GravaDadosEntrega(FbTransaction &tr, int pMovimento, const QString &pLinhaRecibo, const QStringList &pIndice,
                                        int pCodigoGeracaoPai, const QString &pCopia, const QString &pArquivoCopiado,
                                        const TRemessaCapsula &pRemessa, const std::function<QDateTime()> &pAgora)
{
    using namespace capsula_p;
    internal::Gravacao g(tr, {});
    Recibo recibo;
    recibo.unserialize(pLinhaRecibo);
    const auto v = [&](Recibo::Campo c) { return recibo.valor(c); };
    // Computed from pArquivoCopiado because the file may not yet bear its final name when this
    // runs; LOCAL_GERACAO, in contrast, records the folder of pCopia. The same value fills
    // HASH_GERACAO and CRCZIPGERADO.
    const QString crc = calculaCRCArquivo(pArquivoCopiado);
    const int geracao = m_dm.GeradorChaves().NextID(QStringLiteral("GERACAO"), QStringLiteral("CODIGO_GERACAO"));
    const QDateTime gerado = momento(v(Recibo::Geracao_DATA), v(Recibo::Geracao_HORA));
    // The version is stored without its dots: "1.2.3" becomes "123".
    QString versao = v(Recibo::Geracao_VERSAO_DO_SOFTWARE);
    versao.remove(QLatin1Char('.'));
    g.insere(QStringLiteral("GERACAO"),
             {{QStringLiteral("CODIGO_GERACAO"), geracao},
              {QStringLiteral("MOVIMENTO"), pMovimento},
              {QStringLiteral("CODIGO_GERACAO_PAI"), pCodigoGeracaoPai},
              {QStringLiteral("DATAHORA_GERACAO"), momentoOuNulo(gerado)},
              {QStringLiteral("LOCAL_GERACAO"), QFileInfo(pCopia).absolutePath()},
              {QStringLiteral("HASH_GERACAO"), crc},
              {QStringLiteral("OBRIGATORIEDADE"), pRemessa.Obrigatoriedade},
              {QStringLiteral("PROTOCOLO_MIDIA"), v(Recibo::Geracao_PROTOCOLO)},
              {QStringLiteral("RECIBO_MIDIA"), v(Recibo::Geracao_RECIBO)},
              {QStringLiteral("NOME_SOFTWARE"), m_dm.SiglaSistema},
              {QStringLiteral("VERSAO_GERACAO"), versao},
              {QStringLiteral("VERSAO_REGRAS_VALIDACAO"), v(Recibo::Geracao_VERSAO_DA_REGRA)},
              {QStringLiteral("INDICE"), pIndice.join(QStringLiteral("\r\n"))},
              {QStringLiteral("RECIBO"), pLinhaRecibo},
              {QStringLiteral("CRCZIPGERADO"), crc},
              {QStringLiteral("NOME_ARQUIVO"), QFileInfo(pRemessa.Arquivo).fileName()},
              {QStringLiteral("UF"), pRemessa.UF}});
    // Over every column, once all are set.
    internal::carimbaCheckReg(m_dm, tr, QStringLiteral("GERACAO"), QStringLiteral("CODIGO_GERACAO"), geracao);

    const QString responsavel = v(Recibo::AssinaturaResponsavel_RESPONSAVEL).trimmed();
    const QString contabilista = v(Recibo::AssinaturaContabilista_CONTABILISTA).trimmed();
    // A receipt that names neither signer leaves no ASSINATURA row.
    if (!responsavel.isEmpty() || !contabilista.isEmpty()) {
        const int assinatura = m_dm.GeradorChaves().NextID(QStringLiteral("ASSINATURA"), QStringLiteral("ASSINATURA"));
        // One row is written even when both have signed, and the responsible then takes precedence
        // over the accountant.
        const bool peloResponsavel = !responsavel.isEmpty();
        // The signing moment "dd/mm/yyyy hh:nn:ss".
        const QString em = v(peloResponsavel ? Recibo::AssinaturaResponsavel_ASSINADO_EM : Recibo::AssinaturaContabilista_ASSINADO_EM);
        internal::Colunas c{{QStringLiteral("ASSINATURA"), assinatura}, {QStringLiteral("CODIGO_GERACAO"), geracao}};
        // The two signers fill different columns: the responsible CNPJ and CPF_RESPONSAVEL, the
        // accountant CPF. The columns of the other signer are left out of the insert.
        if (peloResponsavel) {
            c.push_back({QStringLiteral("NOME_ASSINANTE"), v(Recibo::AssinaturaResponsavel_RESPONSAVEL)});
            c.push_back({QStringLiteral("CNPJ"), limpaNumero(v(Recibo::AssinaturaResponsavel_CGC))});
            c.push_back({QStringLiteral("CPF_RESPONSAVEL"), limpaNumero(v(Recibo::AssinaturaResponsavel_CPF))});
        } else {
            c.push_back({QStringLiteral("NOME_ASSINANTE"), v(Recibo::AssinaturaContabilista_CONTABILISTA)});
            c.push_back({QStringLiteral("CPF"), limpaNumero(v(Recibo::AssinaturaContabilista_CPF))});
        }
        // From "05/03/2024 14:30:00" this takes "05/03/2024" and, skipping the blank at position
        // 10, "14:30:00". An empty or cut-off text gives an empty value.
        c.push_back({QStringLiteral("DATAHORA_ASSINATURA"), momentoOuNulo(momento(em.left(10), em.mid(11, 8)))});
        // Comes from the receipt's Contabilista fields whoever signed; it has nothing to do with
        // the file checksum held in crc above.
        c.push_back({QStringLiteral("CRC"), limpaNumero(v(Recibo::Contabilista_CRC))});
        c.push_back({QStringLiteral("SERIE_CERTIFICADO_DIGITAL"),
                     v(peloResponsavel ? Recibo::AssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL
                                       : Recibo::AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL)});
        c.push_back({QStringLiteral("HASH_ASSINATURA"), pRemessa.HashArquivo});
        c.push_back({QStringLiteral("TIPO_ASSINATURA"), 1});
        c.push_back({QStringLiteral("CERTIFICADO_DIGITAL"), v(Recibo::AssinaturaResponsavel_CERTIFICADO_DIGITAL)});
        g.insere(QStringLiteral("ASSINATURA"), c);
        internal::carimbaCheckReg(m_dm, tr, QStringLiteral("ASSINATURA"), QStringLiteral("ASSINATURA"), assinatura);
    }

    // Without a transmission protocol the capsule counts as generated but not transmitted, and no
    // row is written.
    const QString protocolo = v(Recibo::Transmissao_PROTOCOLO).trimmed();
    if (!protocolo.isEmpty()) {
        // Unlike the generation and signing moments, this one is never left empty: an unreadable
        // one takes the caller's clock, or the current time.
        QDateTime quando = momento(v(Recibo::Transmissao_DATA), v(Recibo::Transmissao_HORA));
        if (!quando.isValid())
            quando = pAgora ? pAgora() : QDateTime::currentDateTime();
        const int transmissao = m_dm.GeradorChaves().NextID(QStringLiteral("TRANSMISSAO"), QStringLiteral("CODIGO_TRANSMISSAO"));
        g.insere(QStringLiteral("TRANSMISSAO"), {{QStringLiteral("CODIGO_TRANSMISSAO"), transmissao},
                                                 {QStringLiteral("CODIGO_GERACAO"), geracao},
                                                 {QStringLiteral("DATAHORA_TRANSMISSAO"), quando},
                                                 {QStringLiteral("PROTOCOLO_TRANSMISSAO"), v(Recibo::Transmissao_PROTOCOLO)},
                                                 {QStringLiteral("PROTOCOLO_NETROVA"), QString()}});
        internal::carimbaCheckReg(m_dm, tr, QStringLiteral("TRANSMISSAO"), QStringLiteral("CODIGO_TRANSMISSAO"), transmissao);
    }
}

// Runs in three stages: it unpacks and works out paths, which touches neither the database nor the
// data folder; it runs the import, which calls back for the delivery rows and the copy; then it
// gives the copy its final name. Failures of the first stage and those the import reports come
// back in Erro, and problems after the import in Avisos.
TResultadoLeituraCapsula TLeituraCapsula::Executa(const TOpcoesLeituraCapsula &pOpcoes)
{
    using namespace capsula_p;
    TResultadoLeituraCapsula res;
    const TRemessaCapsula &row = pOpcoes.Remessa;
    const QString capsula = row.Arquivo;
    const QString pastaRegras = pOpcoes.PastaRegras.isEmpty() ? m_dm.DiretorioRegras : pOpcoes.PastaRegras;
    // The presence of contexto.rgv is the test for a usable rules folder, made before anything is
    // unpacked.
    if (!QFileInfo::exists(QDir(pastaRegras).filePath(QStringLiteral("contexto.rgv")))) {
        res.Erro = QStringLiteral("Os arquivos de validação XML não estão no diretório informado");
        return res;
    }
    if (!QFileInfo(capsula).isFile()) {
        res.Erro = QStringLiteral("Arquivo não encontrado\r\n") + capsula;
        return res;
    }

    // Declared outside the try because the record text lies in this folder and the importer reads
    // it further down; the folder must outlive that call.
    std::unique_ptr<QTemporaryDir> pasta;
    QString texto, linhaRecibo, perfil, alvo, parcial;
    QStringList indice;
    try {
        pasta = pastaPrivada();
        const QString copia = copiaParaPasta(capsula, *pasta);
        if (pOpcoes.Progresso)
            pOpcoes.Progresso(QStringLiteral("Extraindo documento..."));
        texto = TdmGerMidia::extrairDocumentoTexto(copia);
        // The path returned by the extraction is checked before the importer is given it: an empty
        // one, or one that resolves outside the private folder, ends the read.
        if (texto.isEmpty() || !dentroDe(texto, *pasta))
            throw TavirError(QStringLiteral("Não foi possível extrair o documento da cápsula."));
        QStringList resumo;
        TdmGerMidia::extrairDocumentoResumo(copia, resumo, pOpcoes.Entrega);
        QStringList c0030;
        // The receipt line is kept apart, since it has a column of its own, and the other record
        // lines form the index stored in INDICE. Lines that do not begin with "|", such as the
        // "key=value" ones, go into neither.
        for (const QString &l : resumo) {
            if (l.startsWith(QLatin1String("|9995|")))
                linhaRecibo = l;
            else if (l.startsWith(QLatin1Char('|'))) {
                indice << l;
                if (l.startsWith(QLatin1String("|0030|")))
                    c0030 = campos(l);
            }
        }
        // The taxpayer's profile letters as the capsule's 0030 gives them (in its summary, else
        // in block 0 of its record text).
        if (c0030.isEmpty()) {
            // The scan ends at the first 0030, or at the 0990 line, so a large record file is not
            // read through. If the file does not open, the fields stay empty and the profile is
            // worked out from empty values.
            QFile f(texto);
            if (f.open(QIODevice::ReadOnly))
                while (!f.atEnd()) {
                    const QByteArray l = f.readLine();
                    if (l.startsWith("|0030|")) {
                        // Trimming removes the line end, which would otherwise become a last field
                        // of its own.
                        c0030 = campos(QString::fromLatin1(l.trimmed()));
                        break;
                    }
                    if (l.startsWith("|0990|"))
                        break;
                }
        }
        // A blank or non-numeric field becomes an empty value rather than 0, so that the two stay
        // distinct.
        const auto numero = [](const QString &t) {
            bool ok = false;
            const int v = t.trimmed().toInt(&ok);
            return ok ? FbValue(v) : FbValue();
        };
        // The order is reversed on purpose of the parameters: field 3 (PRF_ICMS) goes first and
        // field 2 (PRF_ISS) second.
        perfil = TOperacoesPerfil::ObterDescricaoPerfil(numero(campo(c0030, 3)), numero(campo(c0030, 2)));
        // The result "t" is treated as no profile, and the importer's option is then not set
        // below.
        if (perfil == QLatin1String("t"))
            perfil.clear();
        // The start date must be real, because its year and month name the copy's folder:
        // "01/03/2024" gives "202403".
        const QDate inicio = QDate::fromString(row.DataInicial, QStringLiteral("dd/MM/yyyy"));
        if (!inicio.isValid())
            throw EConvertError(QStringLiteral("'%1' não é uma data válida").arg(row.DataInicial));
        const QString nome = QFileInfo(capsula).fileName();
        // PathDados is used as it stands and so must end with a separator, while PastaDados gets
        // "/Dados/" added. Inscription 123456 and March 2024 lead to "MidiaTAVIR/123456/202403"
        // under that folder.
        const QString dados = pOpcoes.PastaDados.isEmpty() ? m_dm.PathDados : pOpcoes.PastaDados + QStringLiteral("/Dados/");
        const QString pastaCopia = QDir::cleanPath(dados + QStringLiteral("MidiaTAVIR/") + pastaDaInscricao(row.IE) +
                                                   QLatin1Char('/') + inicio.toString(QStringLiteral("yyyyMM")));
        alvo = pastaCopia + QLatin1Char('/') + nome;
    } catch (const std::exception &e) {
        // There is nothing to undo at this point: the private folder goes when pasta does.
        res.Erro = mensagemCapsula(e);
        return res;
    }
    // A capsule read from the very place where copies are kept is not copied; otherwise the
    // removal of the old copy at the end would delete the source itself. Case is ignored, so the
    // same path typed in other letters counts as the same file.
    const bool copiar = QFileInfo(capsula).absoluteFilePath().toUpper() != QFileInfo(alvo).absoluteFilePath().toUpper();
    // Stays empty when no copy is made, which the clean-up after a failed import relies on.
    if (copiar)
        parcial = alvo + QStringLiteral(".parcial");

    // The delivery rows, the lock and the copy, with the period's last writes.
    const auto ultimas = [&](FbTransaction &tr, int m, const TDespachoBlocos &pDespacho) {
        // The importer runs this inside its own transaction. An exception here, including one from
        // a failed copy, therefore comes while the period's writes can still be undone.
        internal::Gravacao g(tr, {});
        g.executa(QStringLiteral("MOVIMENTO"),
                  QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S', EXEC_CA = 'N', COMMOVIMENTO = :C where MOVIMENTO = :M"),
                  {{QStringLiteral("C"), pDespacho.IndicadorConteudo}, {QStringLiteral("M"), m}});
        // A blank indicator leaves the column as the import set it.
        if (!row.ContribuinteSubstitutoNaUF.trimmed().isEmpty())
            g.atualiza(QStringLiteral("MOVIMENTO"), {{QStringLiteral("CONTRIBUINTE_SUBSTITUTO_NA_UF"), row.ContribuinteSubstitutoNaUF}},
                       QStringLiteral("MOVIMENTO"), m);
        // Stamped after both updates; done earlier, the checksum would describe values that have
        // since changed.
        internal::carimbaCheckReg(m_dm, tr, QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), m);

        if (copiar) {
            if (!QDir().mkpath(QFileInfo(alvo).absolutePath()))
                throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1.").arg(QFileInfo(alvo).absolutePath()));
            // QFile::copy refuses an existing target, so a partial file left by an interrupted
            // read has to go first.
            QFile::remove(parcial);
            if (!QFile::copy(capsula, parcial))
                throw EInOutError(QStringLiteral("Não foi possível copiar a cápsula para %1.").arg(alvo));
        }

        // Follows the copy because the checksum is taken from the copied bytes. The row records
        // the final path, although the file still has its partial name.
        GravaDadosEntrega(tr, m, linhaRecibo, indice, 0, alvo, copiar ? parcial : capsula, row, pOpcoes.Agora);
    };

    TOpcoesImportacaoArquivo o;
    o.Arquivo = texto;
    o.PastaRegras = pastaRegras;
    o.Obrigatoriedade = row.Obrigatoriedade;
    if (!perfil.isEmpty())
        o.PerfilContribuinte = perfil;
    // The importer has one callback for its questions, and the opening words of the text decide
    // which of the caller's two answers it. Changing that wording in the importer would send the
    // taxpayer question to PerguntaMovimento.
    o.Pergunta = [&](const QString &p) {
        const auto &f = p.startsWith(QLatin1String("O Contribuinte: ")) ? pOpcoes.PerguntaContribuinte : pOpcoes.PerguntaMovimento;
        return !f || f(p);
    };
    o.Progresso = pOpcoes.Progresso;
    o.CedeVez = pOpcoes.CedeVez;
    o.Ambiente = pOpcoes.Ambiente;
    o.LeituraCapsula = true;
    o.UltimasGravacoes = ultimas;
    const TResultadoImportacaoArquivo r = TImportacaoArquivo(m_dm).Executa(o);
    res.Avisos = r.Avisos;
    if (!r.Importado) {
        // The import may have stopped before the copy was begun; removing a file that is not there
        // merely returns false.
        if (!parcial.isEmpty())
            QFile::remove(parcial);
        res.Cancelado = r.Cancelado;
        if (r.Cancelado)
            return res;
        // Neither valid nor with an error text means that validation found critiques. Ten of them
        // are shown: with 13, the message ends in "... e mais 3 crítica(s)".
        if (!r.Valido && r.Erro.isEmpty()) {
            // A capsule whose record file has critiques is not read at all.
            QStringList linhas = r.Criticas.mid(0, 10);
            if (r.Criticas.size() > 10)
                linhas << QStringLiteral("... e mais %1 crítica(s)").arg(r.Criticas.size() - 10);
            res.Erro = QStringLiteral("O arquivo possui críticas de validação e não foi lido:\r\n") + linhas.join(QStringLiteral("\r\n"));
        } else {
            res.Erro = r.Erro;
        }
        return res;
    }
    // From here on the period is stored, so what goes wrong becomes a warning and Lido stays true.
    res.Lido = true;
    res.Movimento = r.Movimento;
    res.Copia = alvo;
    if (copiar) {
        // QFile::rename does not overwrite, so an earlier copy is removed first. Both names are in
        // the same folder, and the final one appears once the file is complete.
        QFile::remove(alvo);
        if (!QFile::rename(parcial, alvo))
            res.Avisos << QStringLiteral("Não foi possível gravar a cópia da cápsula em %1.").arg(alvo);
    }
    // A try of its own keeps a failure in this last step from hiding a read that succeeded.
    try {
        TClientDataSet &contribuintes = m_dm.cdsContribuinte;
        if (!contribuintes.Active())
            contribuintes.Open();
        // A taxpayer not found under this inscription leaves the stored origin state unchanged.
        if (contribuintes.Locate(QStringLiteral("IE"), FbValue(row.IE), loCaseInsensitive))
            m_dm.AtualizarUFOrigemTavirIni(contribuintes.FieldByName(QStringLiteral("UF")).AsString());
    } catch (const std::exception &e) {
        res.Avisos << mensagemCapsula(e);
    }
    return res;
}

} // namespace tavir
