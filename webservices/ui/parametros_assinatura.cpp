/*
 * Gathers what the conclusion of a period must know before it writes and signs, and checks
 * afterwards that the signing left the texts alone. preencheParametrosAssinatura copies the rows
 * of the states list into plain structures, and preencheFiltroUF turns them into a filter and two
 * flags without touching the database. assinaSemPerguntar then reads the filled parameters.
 * registraResumosTexto has to run before the signing and textosInalterados after it, since the
 * second compares against the checksums the first stored in the files.
 */
#include "webservices/ui/parametros_assinatura.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "media/arquivo_gerado.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "util/checksum.h"
#include "util/string_cipher.h"
#include "webservices/configuracao_uf.h"

#include <QFile>

#include <algorithm>

namespace tavir {

// With rows AL (never transmitted) and BA (transmitted, not ticked) the filter becomes "T121_UF =
// 'AL'", TEmIESubstituta is true and ApenasOrigem false. If both were transmitted and unticked,
// the filter would be empty and ApenasOrigem true.
void preencheFiltroUF(TParametrosAssinatura &pParametros, const std::vector<TLinhaUFAssinatura> &pLinhas,
                      bool pListaAberta)
{
    pParametros.FiltroUF.clear();
    if (!pListaAberta) {
        pParametros.TEmIESubstituta = false;
        pParametros.ApenasOrigem = true;
        return;
    }
    QStringList condicoes;
    for (const TLinhaUFAssinatura &l : pLinhas) {
        // A row is left out only when both hold: it was transmitted and it is not ticked. A ticked
        // row enters whatever its date says.
        if (l.checkAssinar != QLatin1String("S") && !l.dataTransmissao.trimmed().isEmpty())
            continue;
        QString uf = l.uf.trimmed();
        // The code becomes part of an SQL literal, where a quote is written doubled.
        uf.replace(QLatin1Char('\''), QStringLiteral("''"));
        condicoes << QStringLiteral("T121_UF = '") + uf + QLatin1Char('\'');
    }
    pParametros.FiltroUF = condicoes.join(QStringLiteral(" OR "));
    // Counts all the rows, not only those that reached the filter, so states already transmitted
    // still count. A list of a single row gives false.
    pParametros.TEmIESubstituta = pLinhas.size() > 1;
    pParametros.ApenasOrigem = pParametros.TEmIESubstituta && pParametros.FiltroUF.isEmpty();
}

// Reads the list only when it is already open and never opens it. A closed list goes to
// preencheFiltroUF as "no list", which is different from an open list without rows: only the
// former sets ApenasOrigem.
bool preencheParametrosAssinatura(TDM &pDM, TDMConsultasPesquisa &pConsultas, TParametrosAssinatura &pParametros)
{
    TClientDataSet &lista = pConsultas.cdsMovimentoSubstituto;
    std::vector<TLinhaUFAssinatura> linhas;
    if (lista.Active()) {
        for (lista.First(); !lista.Eof(); lista.Next())
            linhas.push_back({lista.FieldByName(QStringLiteral("T121_UF")).AsString(),
                              lista.FieldByName(QStringLiteral("CHECKASSINAR")).AsString().trimmed(),
                              lista.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")).AsString()});
        // The loop leaves the shared dataset at its end, so the cursor goes back to the first row
        // for whoever uses it next.
        lista.First();
    }
    preencheFiltroUF(pParametros, linhas, lista.Active());

    trabalho::TComando cmd(pDM.sqlCon);
    const QString uf = cmd.valor(QStringLiteral("SELECT T101_UF FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"),
                                 {{"M", FbValue(pDM.MovimentoAberto())}})
                           .toText()
                           .trimmed();
    // Cleared first, so a failed read cannot leave the mechanism of an earlier run behind.
    pParametros.TipoAutenticacaoOrigem.clear();
    try {
        pParametros.TipoAutenticacaoOrigem = TConfiguracaoUF::ObterConfiguracaoUf(uf)->MecanismoIdentificacao;
    } catch (const TavirError &) {
        MessageBox(nullptr, QStringLiteral("Erros ao resgatar valor do arquivo config_uf.ini."), QString(),
                   TIconeMensagem::Erro);
        return false;
    }
    return true;
}

QString textoAvisoConclusao(const QString &pSistema, bool pComTransmissoes)
{
    QStringList passos = {QStringLiteral("Gravar em um arquivo-texto os dados registrados pelo contribuinte;"),
                          QStringLiteral("Assinar digitalmente o arquivo;"), QStringLiteral("Criptografar o arquivo;"),
                          QStringLiteral("Inserir o código de barras, o certificado digital do assinante e outros "
                                         "elementos de controle;"),
                          QStringLiteral("Compactar o arquivo com uma segunda camada de criptografia.")};
    // Removed before measuring and numbering, so the remaining four steps are numbered 1 to 4.
    if (pComTransmissoes)
        passos.removeFirst();
    // The 3 added is the length of the "1. " prefix. Each numbered line is then padded with blanks
    // to the longest one; the prefix keeps that length only up to nine steps.
    qsizetype largura = 0;
    for (const QString &p : passos)
        largura = std::max(largura, p.size() + 3);
    QString texto = QStringLiteral("O ") + pSistema +
                    QStringLiteral(" vai iniciar a conclusão do(s) documento(s) acima, o que consiste em:");
    for (qsizetype i = 0; i < passos.size(); ++i)
        texto += QStringLiteral("\n\r") + (QString::number(i + 1) + QStringLiteral(". ") + passos[i]).leftJustified(largura);
    return texto;
}

bool assinaSemPerguntar(const TParametrosAssinatura &pParametros)
{
    return pParametros.TipoAutenticacaoOrigem.trimmed().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0 ||
           pParametros.TEmIESubstituta;
}

void registraResumosTexto(TArquivosGerados &pArquivos, TChecksum &pChecksum)
{
    for (int i = 0; i < pArquivos.Count(); ++i) {
        TArquivoGerado &a = *pArquivos.getItem(i);
        if (!QFile::exists(a.NomeArqTxt()))
            continue;
        a.setCRCArqTxt(pChecksum.CRCFile(a.NomeArqTxt()));
        a.ReciboCapsulaZET().setValor(TReciboCapsulaTAVIR::Arquivo_Hash, calculaHashArquivo(0, a.NomeArqTxt()));
    }
}

bool textosInalterados(const TArquivosGerados &pArquivos, TChecksum &pChecksum)
{
    for (int i = 0; i < pArquivos.Count(); ++i) {
        const TArquivoGerado &a = *pArquivos.getItem(i);
        if (pChecksum.CRCFile(a.NomeArqTxt()) != a.CRCArqTxt())
            return false;
    }
    return true;
}

} // namespace tavir
