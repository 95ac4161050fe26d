// The register's services for other modules: the checks of a taxpayer's data, the media
// component's settings for a taxpayer and period, and the checksum line of an exchange INI file.

#include "database/datamodules/trabalho_sql.h"
#include "media/legacy/ger_midia.h"
#include "periods/ui/frm_contribuinte.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/text/win1252.h"
#include "util/checksum.h"
#include "util/ini_file.h"
#include "util/secret_settings.h"
#include "util/senha_midia.h"

#include <QFile>

namespace tavir {

namespace {

// The taxpayer's row by IE: the row being edited when there is one, else the first stored row.
bool localizaContribuinte(TDM &dm, const QString &ie, bool maiusculas, const std::function<void(const TDataSet &)> &usa)
{
    // While the dataset is in edit or insert state, its current row is handed over with its
    // unsaved values and the table is not queried; ie plays no part in that branch.
    TClientDataSet &c = dm.cdsContribuinte;
    if (c.Active() && (c.State() == TDataSetState::dsEdit || c.State() == TDataSetState::dsInsert)) {
        usa(c);
        return true;
    }
    bool achou = false;
    trabalho::TComando cmd(dm.sqlCon);
    cmd.linhas(maiusculas ? QStringLiteral("select * from CONTRIBUINTE where upper(IE) = upper(:IE) order by CONTRIBUINTE")
                          : QStringLiteral("select * from CONTRIBUINTE where IE = :IE order by CONTRIBUINTE"),
               {{"IE", ie}}, [&](const TDataSet &l) {
                   // Several rows can share an IE. The flag lets only the first reach usa, and the
                   // query's order makes that the row with the lowest CONTRIBUINTE.
                   if (achou)
                       return;
                   achou = true;
                   usa(l);
               });
    return achou;
}

// The file's lines as the checksum reads them: the "Resposta" lines left out, the last "CRC="
// line apart.
struct LinhasIni
{
    QStringList linhas;
    int linhaCRC = -1;
    QString texto;
};

// Line ends are stripped before the text is joined, so they never enter the checksum. For "A=1",
// "CRC=X", "Resposta=ok", "B=2" the result is four lines, linhaCRC 1 and texto "A=1B=2". A file
// that cannot be opened throws EInOutError.
LinhasIni leLinhas(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(arquivo), arquivo);
    QString conteudo = text::fromWin1252(f.readAll());
    conteudo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LinhasIni out;
    out.linhas = conteudo.split(QLatin1Char('\n'));
    // A closing line break leaves one empty piece after the split, as does an empty file. Dropping
    // it keeps the list equal to the real lines, so AdicionarCRCIni does not write a blank line
    // before the checksum.
    if (!out.linhas.isEmpty() && out.linhas.last().isEmpty())
        out.linhas.removeLast();
    for (int i = 0; i < out.linhas.size(); ++i) {
        const QString &l = out.linhas[i];
        // The word counts anywhere in the line, not just as the key. Because this test comes
        // first, a line holding both "Resposta" and "CRC=" is never taken as the checksum line.
        if (l.contains(QLatin1String("Resposta")))
            continue;
        if (l.contains(QLatin1String("CRC="))) {
            out.linhaCRC = i;
            continue;
        }
        out.texto += l;
    }
    // Only the last checksum line is set aside; the others count as text.
    if (out.linhaCRC >= 0) {
        out.texto.clear();
        for (int i = 0; i < out.linhas.size(); ++i) {
            const QString &l = out.linhas[i];
            if (i != out.linhaCRC && !l.contains(QLatin1String("Resposta")))
                out.texto += l;
        }
    }
    return out;
}

} // namespace

// True when none of the three CFOP fields is null; an empty but non-null value passes. The IE is
// matched without regard to case, and a taxpayer not found gives false.
bool TfrmContribuinte::verificarCFOPPreponderante(TDM &pDM, const QString &pInscEstadual)
{
    bool ok = false;
    if (!localizaContribuinte(pDM, pInscEstadual, true, [&](const TDataSet &l) {
            ok = !l.FieldByName(QStringLiteral("CFOP_PREP_ECF")).IsNull() && !l.FieldByName(QStringLiteral("CFOP_PREP_NFVC")).IsNull()
                 && !l.FieldByName(QStringLiteral("CFOP_PREP_BILHETE")).IsNull();
        }))
        return false;
    return ok;
}

// Stricter on content than the CFOP check: UF_GR and CRED must hold something other than blanks.
// The stored IE is compared exactly as given.
bool TfrmContribuinte::verificarDadosGrafica(TDM &pDM, const QString &pInscEstadual)
{
    bool ok = false;
    if (!localizaContribuinte(pDM, pInscEstadual, false, [&](const TDataSet &l) {
            const TField &uf = l.FieldByName(QStringLiteral("UF_GR"));
            const TField &cred = l.FieldByName(QStringLiteral("CRED"));
            ok = !uf.IsNull() && !uf.AsString().trimmed().isEmpty() && !cred.IsNull() && !cred.AsString().trimmed().isEmpty();
        }))
        return false;
    return ok;
}

// Works on the component that pDM shares, so the settings made before the pass code is read remain
// there even when the result is false. In that case pMsgErro holds the reason, and the Pass fields
// and RelRecibo keep their earlier values.
bool TfrmContribuinte::carregaGerMidia(TDM &pDM, const QString &pInscricao, const QString &pPeriodo, const QString &pPathPKCS7,
                                       QString &pMsgErro)
{
    pMsgErro.clear();
    midia::TGerMidia &g = pDM.GerMidia();
    const QString dados = pDM.Pastas().dados + QLatin1Char('/');
    g.setArqControle(QStringLiteral("CTRL-02"));
    g.setDirRemessa(QStringLiteral("REMESSA"));
    g.ArqBrasao = dados + QStringLiteral("Brasao.bmp");
    g.setDirDados(pDM.Pastas().dados);
    g.setDirTXT(pDM.Pastas().dados);
    g.Versao = VersaoPrograma;
    g.Release = ReleasePrograma;
    g.setTipoVersao(TipoVersaoPrograma);
    g.UsaRecibo = true;
    g.setOrigem(QLatin1Char('I'));
    g.setInformante(QString());
    g.NumCopias = 2;
    g.MultiFile = true;
    g.MultiMidia = false;
    g.setSistemaSigla(pDM.SiglaSistema);
    g.SistemaNome = pDM.SiglaSistema + QStringLiteral(" - ") + pDM.NomeSistema;
    g.PathPKCS7 = pPathPKCS7;
    g.setInformante(pInscricao);
    // With data folder "/d", registration "123" and period "202401" this gives
    // "/d/MidiaZET/123/202401".
    g.DirDefaultGeracao = dados + QStringLiteral("MidiaZET") + QLatin1Char('/') + pInscricao + QLatin1Char('/') + pPeriodo;
    g.ShowDialogPath = true;
    g.NumCopias = 1;
    // The pass code is a secret of the installation, never part of the program.
    const QString codigo = secretSetting(QStringLiteral("SenhaMidiaContribuinte"), QString()).trimmed();
    if (codigo.isEmpty()) {
        pMsgErro = QStringLiteral("O código de senha das mídias não está configurado.");
        return false;
    }
    QString geral, sist, msg;
    // The parts go to locals first, so the component receives the full code and both parts
    // together, or none of them.
    if (!extraiSenhasMidia(geral, sist, codigo, msg)) {
        pMsgErro = msg;
        return false;
    }
    g.PassCompleta = codigo;
    g.PassGeral = geral;
    g.PassSist = sist;
    g.RelRecibo.clear();
    return true;
}

// Blanks the values but keeps the keys, and UpdateFile must stay last to write them out together.
// This alters text the checksum covers, so AdicionarCRCIni belongs after this call.
void TfrmContribuinte::LimpaIni(const QString &pNomeArquivoIni)
{
    TIniFile ini(pNomeArquivoIni);
    const QString s = QStringLiteral("Operações");
    for (const char *k : {"ArquivoCtrl", "Arquivo", "Operacao", "Resposta", "Mensagem", "Linha00", "Linha01", "Linha02", "Linha03",
                          "Linha04", "Linha05", "Linha06", "Linha07", "Linha08", "Linha09", "Linha10", "Sistema", "ArqMidia", "Tipo",
                          "Origem", "SeqRegistro", "PathPKCS", "ProtocoloT", "CRCZipExt", "Netrova", "XMLPerfil"})
        ini.MemIniFile::WriteString(s, QLatin1String(k), QString());
    for (const char *k : {"Versao", "Release", "StatusT"})
        ini.MemIniFile::WriteInteger(s, QLatin1String(k), 0);
    // The two date keys of this section get the formatted zero date, whereas DataHoraT under
    // "Giam" is simply emptied.
    const QString zero = format::formatDateTime(0);
    for (const char *k : {"DataHoraVal", "DataHoraT"})
        ini.MemIniFile::WriteString(s, QLatin1String(k), zero);
    for (const char *k : {"Arquivo", "SeqRegistro", "ProtocoloT", "DataHoraT"})
        ini.MemIniFile::WriteString(QStringLiteral("Giam"), QLatin1String(k), QString());
    ini.UpdateFile();
}

// The sum leaves out the old checksum line, so repeating the call on an unchanged file yields the
// same sum. The new line always goes to the end, wherever the old one stood.
void TfrmContribuinte::AdicionarCRCIni(const QString &pNomeArquivoIni)
{
    LinhasIni l = leLinhas(pNomeArquivoIni);
    TChecksum crc;
    const QString soma = crc.CRCString(l.texto);
    // The index is still valid here because the list has not changed since leLinhas filled it;
    // removal must come before the append.
    if (l.linhaCRC >= 0)
        l.linhas.removeAt(l.linhaCRC);
    l.linhas.append(QStringLiteral("CRC=") + soma);
    QFile f(pNomeArquivoIni);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(pNomeArquivoIni), pNomeArquivoIni);
    f.write(text::toWin1252(l.linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

// Recomputes the sum over the same text AdicionarCRCIni used. A file without a checksum line gives
// false, while one that cannot be opened throws.
bool TfrmContribuinte::ChecaCRCArqIni(const QString &pNomeArquivoIni)
{
    const LinhasIni l = leLinhas(pNomeArquivoIni);
    if (l.linhaCRC < 0)
        return false;
    const QString &linha = l.linhas[l.linhaCRC];
    // Skips the four characters of "CRC=" and takes up to eight after it: "CRC=1A2B3C4D" gives
    // "1A2B3C4D". Anything further on the line is ignored, and the comparison below is
    // case-sensitive.
    const QString guardado = linha.mid(linha.indexOf(QLatin1String("CRC=")) + 4, 8);
    TChecksum crc;
    return guardado == crc.CRCString(l.texto);
}

} // namespace tavir
