/*
 * Stores the result of a concluded period: a generation row for each file, optionally its
 * signature row, and the lock on the period. leDadosAssinatura is called earlier, while the
 * signer's index file still exists, and its results come back later as the signature list.
 * gravaGeracoes then does all the writing in a single transaction, using the helpers for the rows.
 * The generation code travels through the TArquivoGerado object: the generation row sets it, and
 * the signature row and the next file's parent link read it.
 */
#include "webservices/ui/registro_geracao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "media/arquivo_gerado.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/format/date_time.h"
#include "util/ini_file.h"
#include "util/text_routines.h"

#include <QFileInfo>

namespace tavir {

// An empty name or a missing file is no error: the result simply has all its fields empty. A key
// absent from the section likewise gives an empty text.
TDadosAssinaturaArquivo leDadosAssinatura(const QString &pArquivoInfInd)
{
    TDadosAssinaturaArquivo d;
    if (pArquivoInfInd.isEmpty() || !QFileInfo(pArquivoInfInd).isFile())
        return d;
    TIniFile ini(pArquivoInfInd);
    const auto v = [&ini](const char *chave) { return ini.ReadString(QStringLiteral("ASSINADOR"), QLatin1String(chave), QString()); };
    d.NomeAssinante = v("NomeAssinante");
    d.DataHoraAssinatura = v("DataHoraAssinatura");
    d.CPF = v("CPF");
    d.CNPJ = v("CNPJ");
    d.CPF_RESP = v("CPF_RESP");
    d.SerieCertificado = v("SerieCertificado");
    d.HashAssinatura = v("HashAssinatura");
    d.Thumbprint = v("Thumbprint");
    return d;
}

namespace {

// Puts the name of the table in front of the original message, so the error box says which of the
// two inserts failed.
class EFalhaTabela : public TavirError
{
public:
    EFalhaTabela(const QString &pTabela, const QString &pMensagem)
        : TavirError(QStringLiteral("Falha na criação do registro na tabela \"") + pTabela + QStringLiteral("\".\r\nErro: ") +
                     pMensagem)
    {
    }
};

// A TavirError carries its message as a QString, taken directly; other exceptions only offer
// what(), whose bytes are read as UTF-8.
QString texto(const std::exception &e)
{
    if (const auto *t = dynamic_cast<const TavirError *>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}

void set(TDataSet &ds, const char *campo, const FbValue &v)
{
    ds.FieldByName(QLatin1String(campo)).setValue(v);
}

// Writes the row of one file into cdsGerM, which abreGerM must already have opened for the file's
// state. pPai is the code of the row written before, or 0 for the first file.
void gravaLinhaGeracao(TDM &pDM, TArquivoGerado &a, int pPai, const TVersoesGeracao &pVersoes)
{
    TClientDataSet &g = pDM.cdsGerM;
    g.Append();
    // The code is already in the new record right after Append, before any field is set here. It
    // is kept in the file object because gravaLinhaAssinatura and the next row's
    // CODIGO_GERACAO_PAI need it.
    a.setCodigoGeracao(g.FieldByName(QStringLiteral("CODIGO_GERACAO")).AsInteger());
    set(g, "MOVIMENTO", FbValue(pDM.MovimentoAberto()));
    set(g, "UF", FbValue(a.UF()));
    set(g, "CODIGO_GERACAO_PAI", FbValue(pPai));
    set(g, "DATAHORA_GERACAO", FbValue(a.DataHoraGeracao()));
    set(g, "LOCAL_GERACAO", FbValue(a.LocalGeracao()));
    set(g, "NOME_ARQUIVO", FbValue(QFileInfo(a.NomeArqCapsula()).fileName().trimmed()));
    set(g, "HASH_GERACAO", FbValue(a.CRCArqTxt()));
    set(g, "CRCZIPGERADO", FbValue(a.CrcZipGerado()));
    set(g, "OBRIGATORIEDADE", FbValue(TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(a.Obrigatoriedade())));
    set(g, "PROTOCOLO_MIDIA", FbValue(a.ProtocoloMidia()));
    set(g, "RECIBO_MIDIA", FbValue(a.ReciboMidia()));
    set(g, "NOME_SOFTWARE", FbValue(pVersoes.SiglaSistema));
    set(g, "VERSAO_GERACAO", FbValue(limpaNumero(pVersoes.VersaoPrograma)));
    set(g, "VERSAO_REGRAS_VALIDACAO", FbValue(pVersoes.VersaoRegras));
    set(g, "INDICE", FbValue(a.RegistrosIndice().join(QStringLiteral("\r\n"))));
    set(g, "RECIBO", FbValue(a.ReciboCapsulaZET().serialize(pVersoes.VersaoPrograma, pVersoes.VersaoRegras)));
    g.Post();
}

// Must follow gravaLinhaGeracao for the same file, which stores the code that links both rows.
// TIPO_ASSINATURA comes from the certificate data: 1 when the CNPJ is blank, 2 when there is one.
void gravaLinhaAssinatura(TDM &pDM, const TArquivoGerado &a, const TDadosAssinaturaArquivo &d)
{
    TClientDataSet &s = pDM.cdsAssM;
    s.Append();
    set(s, "CODIGO_GERACAO", FbValue(a.CodigoGeracao()));
    set(s, "NOME_ASSINANTE", FbValue(d.NomeAssinante));
    // A blank signing time is stored as null and not handed to the date conversion.
    const QString quando = d.DataHoraAssinatura.trimmed();
    set(s, "DATAHORA_ASSINATURA", quando.isEmpty() ? FbValue() : FbValue(format::toQDateTime(textoParaDataHora(quando, 1))));
    set(s, "CPF", FbValue(d.CPF));
    set(s, "CNPJ", FbValue(d.CNPJ));
    set(s, "CPF_RESPONSAVEL", FbValue(d.CPF_RESP));
    set(s, "CRC", FbValue(limpaNumero(a.ReciboCapsulaZET().valor(TReciboCapsulaTAVIR::Contabilista_CRC))));
    set(s, "SERIE_CERTIFICADO_DIGITAL", FbValue(d.SerieCertificado));
    set(s, "HASH_ASSINATURA", FbValue(d.HashAssinatura));
    set(s, "TIPO_ASSINATURA", FbValue(d.CNPJ.trimmed().isEmpty() ? 1 : 2));
    set(s, "CERTIFICADO_DIGITAL", FbValue(d.Thumbprint));
    s.Post();
}

// Both the client dataset and the query below it are closed before the parameters change, so the
// reopening reads the rows of this period and state and not those of the previous file.
void abreGerM(TDM &pDM, const QString &pUF)
{
    pDM.cdsGerM.Close();
    pDM.GerM.sqlds.Close();
    pDM.cdsGerM.ParamByName(QStringLiteral("movimento")).setAsInteger(pDM.MovimentoAberto());
    pDM.cdsGerM.ParamByName(QStringLiteral("UF")).setAsString(pUF);
    pDM.cdsGerM.Open();
}

} // namespace

// Deletes, inserts and the lock share one transaction, and the commit is the last step of the
// block. An exception anywhere before it skips the commit and ends in the handler below, which
// reports the failure through pErro and false. An object in pArquivos may by then already hold a
// new code, so the codes count only when the result is true.
bool gravaGeracoes(TDM &pDM, TArquivosGerados &pArquivos, const std::vector<TDadosAssinaturaArquivo> *pAssinaturas,
                   const TVersoesGeracao &pVersoes, QString &pErro)
{
    const int movimento = pDM.MovimentoAberto();
    try {
        FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Connection);
        trabalho::TComando cmd(pDM.sqlCon);
        // A state written again loses its earlier generations (and their signatures).
        for (int i = 0; i < pArquivos.Count(); ++i) {
            const TArquivoGerado &a = *pArquivos.getItem(i);
            const trabalho::Parametros p = {{"M", FbValue(movimento)}, {"UF", FbValue(a.UF())}};
            // Signatures go first, because they are found through the GERACAO rows that the next
            // statement removes. The deletes also have a loop of their own: mixed with the
            // inserts, a second file of the same state would delete the row just written for the
            // first.
            cmd.executa(QStringLiteral("delete from ASSINATURA where CODIGO_GERACAO in "
                                       "(select CODIGO_GERACAO from GERACAO where MOVIMENTO = :M and UF = :UF)"),
                        p);
            cmd.executa(QStringLiteral("delete from GERACAO where MOVIMENTO = :M and UF = :UF"), p);
        }
        // Links the rows into a chain in list order. If the codes given were 41, 42 and 43, their
        // parents would be 0, 41 and 42.
        int pai = 0;
        for (int i = 0; i < pArquivos.Count(); ++i) {
            TArquivoGerado &a = *pArquivos.getItem(i);
            abreGerM(pDM, a.UF());
            try {
                gravaLinhaGeracao(pDM, a, pai, pVersoes);
            } catch (const std::exception &e) {
                throw EFalhaTabela(QStringLiteral("GERAÇÃO"), texto(e));
            }
            pai = a.CodigoGeracao();
            if (pAssinaturas) {
                try {
                    // at() throws when the list has fewer entries than there are files. That
                    // becomes a failure of the ASSINATURA table and undoes the whole recording.
                    gravaLinhaAssinatura(pDM, a, pAssinaturas->at(std::size_t(i)));
                } catch (const std::exception &e) {
                    throw EFalhaTabela(QStringLiteral("ASSINATURA"), texto(e));
                }
            }
        }
        TClientDataSet &mov = pDM.cdsMovimento;
        if (!mov.Locate(QStringLiteral("MOVIMENTO"), FbValue(movimento)))
            throw TavirError(QStringLiteral("Erro localizando o movimento."));
        mov.Edit();
        mov.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).setAsString(QStringLiteral("S"));
        // Calculated from the record itself, so it must come after the lock flag is set and before
        // Post. A field changed after this line would no longer match the stored check.
        mov.FieldByName(QStringLiteral("CHECKREG")).setAsString(TDM::calcCheck(mov));
        mov.Post();
        tr.commit();
    } catch (const std::exception &e) {
        pErro = texto(e);
        // The datasets may still show rows or edits that the database did not keep, so all three
        // are closed. Only cdsMovimento is opened again; cdsGerM is reopened by abreGerM when the
        // next recording starts.
        for (TClientDataSet *cds : {&pDM.cdsGerM, &pDM.cdsAssM, &pDM.cdsMovimento})
            cds->Close();
        pDM.cdsMovimento.Open();
        return false;
    }
    return true;
}

} // namespace tavir
