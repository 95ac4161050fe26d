// Whole record files through the validator: a generated valid file passes; each bad file (a valid
// file with one change) gives exactly the critiques the change calls for, with the same lines
// whatever the line breaks and whether the lines come from a file or from a list.

#include "rules/validador_zet.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "platform/text/win1252.h"
#include "rules/criticas_zet.h"
#include "rules/file_csv.h"
#include "rules/tests/golden_criticas.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace tavir {
namespace {

// --- What a critique must say ---------------------------------------------------------------

struct Esperada
{
    // The whole text, with its prefix and any trailing blank, since the comparison is exact.
    QString mensagem;
    // Counted from 1 in the file. It stays 0 for a critique of the file as a whole, as when the
    // file is empty.
    qint64 linha = 0;
    // Empty when the critique belongs to no record, for example on an unknown line. A null QString
    // equals an empty one, so {} in a table matches both.
    QString registro;
    // Empty when the record as a whole is at fault: its order, its field count, its key.
    QString campo;

    // Lets gtest compare whole vectors. A vector comparison goes item by item, so the order of the
    // critiques is tested along with their contents.
    bool operator==(const Esperada &o) const
    {
        return mensagem == o.mensagem && linha == o.linha && registro == o.registro && campo == o.campo;
    }
};

// gtest finds this by the type of its argument and uses it to print a failed comparison in
// readable form.
void PrintTo(const Esperada &e, std::ostream *os)
{
    *os << "{linha " << e.linha << ", " << e.registro.toStdString() << "." << e.campo.toStdString() << ", ";
    // The text goes through the overload for QString, which takes care of its accents.
    PrintTo(e.mensagem, os);
    *os << "}";
}

// Despite its name it decodes UTF-8. Read as Latin-1, each accented letter of the literals would
// become two characters and no message would match.
QString ansi(const char *pUtf8) { return QString::fromUtf8(pUtf8); }

// The texts the validator builds.
QString foraDaOrdem(const QString &pAnterior, const QString &pDescAnterior, const QString &pAtual, const QString &pDescAtual)
{
    // The first pair names the record that came before, the second the one refused. The critique
    // itself belongs to the second.
    return ansi("E- Esta linha está fora da ordem estabelecida pelo leiaute ou o documento não requer este tipo de "
                "informação. (anterior) Linha ") +
           pAnterior + QStringLiteral(" - ") + pDescAnterior + QStringLiteral(" (atual) Linha ") + pAtual +
           QStringLiteral(" - ") + pDescAtual;
}
QString qtdCampos(const QString &pId, const QString &pDesc)
{
    return ansi("E- Esta linha não tem a quantidade de campos estabelecida pelo leiaute. Linha ") + pId +
           QStringLiteral(": ") + pDesc;
}
QString semBarras(const QString &pId, const QString &pDesc)
{
    // Used for a missing bar at either end and also for a blank line, where the record named is
    // the one before it.
    return ansi("E- Cada linha no leiaute devem iniciar e finalizar com o símbolo \"|\". Linha ") + pId +
           QStringLiteral(": ") + pDesc;
}
QString chaveDuplicadaLinha(const QString &pId, const QString &pDesc)
{
    // No blank follows the colon here, unlike the two texts above. The validator's wording is
    // matched as it is.
    return ansi("E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha ") + pId +
           QStringLiteral(":") + pDesc;
}
QString formato(const char *pDescricao)
{
    // The argument is the kind of format as the message words it, such as "data" or "hora", not
    // the mask of the field.
    return ansi("E- O formato deste campo não confere com o estabelecido no leiaute (") + ansi(pDescricao) +
           QStringLiteral(").");
}
// Shared by the check-digit cases for CNPJ, CPF and IE, which differ in the field reported and not
// in the text.
const QString kFormacao = ansi("B- O conteúdo informado não atende a regra de formação deste campo. ");
const QString kDesc0005 = QStringLiteral("Dados Complementares do Contribuinte");

// --- Lines of the base file -------------------------------------------------------------------

// The valid file every bad file starts from: 400 lines, 37 documents, 2 participants, 4 items.
const QStringList &linhasBase()
{
    // Generated on the first call and kept for the run. Callers that change lines take a copy of
    // the list, which detaches on the first write, so the base stays valid for the next case.
    static const QStringList linhas = [] {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 400;
        // A fixed seed, because the cases rely on positions in this file, such as the third E020
        // or the fifth C020. Another seed may move them.
        o.Semente = 1;
        return geraListaRegistros(o);
    }();
    return linhas;
}

// The record id: the first field, after the leading "|" when there is one.
QString idDe(const QString &pLinha)
{
    // The first section call drops the empty text before a leading bar and the second keeps what
    // precedes the next bar. "|C100|1|" and "C100|1|" both give "C100", and an empty line gives an
    // empty id.
    return pLinha.section(QLatin1Char('|'), pLinha.startsWith(QLatin1Char('|')) ? 1 : 0).section(QLatin1Char('|'), 0, 0);
}

// 0-based index of the n-th line of that record id; -1 when there is none.
qsizetype indice(const QStringList &pLinhas, const QString &pId, int pOrdinal = 0)
{
    // The counter goes down only on a line with the right id, because && stops before it
    // otherwise. With pOrdinal 1 the first match compares 1 and leaves 0, and the second match
    // compares 0 and is returned.
    for (qsizetype i = 0; i < pLinhas.size(); ++i)
        if (idDe(pLinhas[i]) == pId && pOrdinal-- == 0)
            return i;
    // Most callers index the list with the result at once, so they may ask only for records that
    // the base file has.
    return -1;
}

// Field pPos of a line (the record id is field 1).
QString campo(const QString &pLinha, int pPos) { return pLinha.section(QLatin1Char('|'), pPos, pPos); }

void defineCampo(QString &pLinha, int pPos, const QString &pValor)
{
    // Splitting "|0150|X|" gives an empty part 0, then the id as part 1, which is the numbering
    // campo uses. Empty parts are kept, so joining restores every bar. pPos must exist in the
    // line.
    QStringList partes = pLinha.split(QLatin1Char('|'));
    partes[pPos] = pValor;
    pLinha = partes.join(QLatin1Char('|'));
}

// Takes every line of a record out, with its count line in block 9.
void removeRegistros(QStringList &pLinhas, const QString &pId)
{
    pLinhas.removeIf([&](const QString &l) {
        // Field 2 of a 9900 line names the record it counts. value(2) yields an empty text on a
        // line too short to have one, where an index would fail.
        return idDe(l) == pId || (idDe(l) == QLatin1String("9900") && l.split(QLatin1Char('|')).value(2) == pId);
    });
}

// Recomputes the closing counts (X990, 9900, 9999) after lines were inserted or removed, so that a
// bad file differs from a valid one only by the change under test.
void ajustaContagens(QStringList &pLinhas, const TContextoZET &pContexto)
{
    // Two passes: the first counts the lines, the second writes the totals. The counts must be
    // complete before the first closing line is rewritten.
    QMap<QString, qint64> porBloco, porRegistro;
    for (const QString &l : pLinhas) {
        const QString id = idDe(l);
        // Blank lines and ids unknown to the layout enter neither count. They are still part of
        // the total in 9999, which is what makes somaDos9900 due after such an insertion.
        if (!id.isEmpty() && pContexto.Registros().getByIdRegistro(id)) {
            ++porBloco[id.left(1)];
            ++porRegistro[id];
        }
    }
    for (QString &l : pLinhas) {
        const QString id = idDe(l);
        // 9999 takes the size of the whole list. With one unknown line added to the 400 of the
        // base it says 401, while the 9900 counts still add up to 400.
        if (id == QLatin1String("9999"))
            defineCampo(l, 2, QString::number(pLinhas.size()));
        else if (id == QLatin1String("9900"))
            defineCampo(l, 3, QString::number(porRegistro.value(campo(l, 2))));
        else if (id.endsWith(QLatin1String("990")) && id.size() == 4)
            defineCampo(l, 2, QString::number(porBloco.value(id.left(1)))); // 9990 counts 9999 too
    }
}

// --- Running the validator ------------------------------------------------------------------

enum class Fonte { ArquivoCRLF, ArquivoLF, ArquivoCR, Lista };

const char *nomeFonte(Fonte f)
{
    // No default label, so a compiler that warns about unhandled enumerators can point here when a
    // source is added. The return after the switch serves values outside the enumeration.
    switch (f) {
    case Fonte::ArquivoCRLF: return "arquivo CR LF";
    case Fonte::ArquivoLF: return "arquivo LF";
    case Fonte::ArquivoCR: return "arquivo CR";
    case Fonte::Lista: return "lista";
    }
    return "";
}

QString gravaArquivo(const QStringList &pLinhas, const QByteArray &pQuebra, const QString &pNome = QStringLiteral("registros.txt"))
{
    // One name for all runs unless the caller gives another, so a file is replaced by the next one
    // written. The success message quotes this name.
    const QString caminho = QDir(test::tempDir()).filePath(pNome);
    QFile f(caminho);
    // Non-fatal because gtest's ASSERT macros need a function returning void, and this one returns
    // the path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "não foi possível gravar " << caminho.toStdString();
    for (const QString &l : pLinhas) {
        // Encoded in Windows-1252, where each character is one byte. Saving UTF-8 would change
        // both the bytes and the lengths of accented fields.
        f.write(text::toWin1252(l));
        // The last line gets a break too, so the file ends with one. An empty list leaves a file
        // of zero bytes.
        f.write(pQuebra);
    }
    return caminho;
}

// What one run left behind, copied out as plain values, because the validator and its critiques
// end with the function that ran them.
struct Resultado
{
    bool valido = false;
    std::vector<Esperada> criticas;
    // Progress messages in the order they came. Success is announced here, so the tests look for
    // that text or for its absence.
    QStringList mensagens;
    QMap<qint64, int> leiturasPorLinha; // OnLeuRegistro calls per line number
    // The validator's own counter, kept apart from the size of criticas so that the two can be
    // compared.
    qint64 qtdErros = 0;
    QString regraPrimeira; // rule text of the first critique
};

// A new context for each run: some cases change masks, sizes or list functions, and that must not
// reach the next run.
std::unique_ptr<TContextoZET> novoContexto() { return test::contextoDoLeiauteDeTeste(); }

// Runs one list of lines through the validator by the chosen source and gathers the outcome. The
// context is the caller's, so layout changes made beforehand take effect.
Resultado valida(TContextoZET &pContexto, const QStringList &pLinhas, Fonte pFonte)
{
    Resultado r;
    TValidadorZET v;
    // Both callbacks hold references to locals of this function, which outlive the run because
    // validation ends before they do.
    v.OnMensagemAcompanhamento = [&](const QString &m) { r.mensagens << m; };
    // The line number is read from the reader at the moment of delivery. A line delivered twice
    // shows as a count of 2 and one left out has no key.
    v.OnLeuRegistro = [&](TInterfaceRegistro *) { ++r.leiturasPorLinha[v.ArquivoCSV()->RecNo()]; };
    QString caminho;
    switch (pFonte) {
    case Fonte::ArquivoCRLF: caminho = gravaArquivo(pLinhas, "\r\n"); break;
    case Fonte::ArquivoLF: caminho = gravaArquivo(pLinhas, "\n"); break;
    case Fonte::ArquivoCR: caminho = gravaArquivo(pLinhas, "\r"); break;
    // No file is written for a list. The path is still given, so that messages quoting the file
    // name read the same for the four sources.
    case Fonte::Lista: caminho = QDir(test::tempDir()).filePath(QStringLiteral("registros.txt")); break;
    }
    pContexto.ArquivoValidar = caminho;
    r.valido = pFonte == Fonte::Lista ? v.validarArquivo(&pContexto, pLinhas) : v.validarArquivo(&pContexto, caminho, false);
    for (int i = 0; i < v.Criticas()->Count(); ++i) {
        const TCritica *c = v.Criticas()->getItem(i);
        // The brace order is that of the fields of Esperada: text, line, record, field.
        r.criticas.push_back({c->MensagemErro(), static_cast<qint64>(c->NumLinhaArquivo()), c->IdRegistro(), c->NomeCampo()});
        if (i == 0)
            r.regraPrimeira = c->RegraErro();
    }
    r.qtdErros = v.QtdErrosValidacao();
    return r;
}

// The tests that loop over this array demand the same outcome from each entry: three line breaks
// on disk and one list in memory.
constexpr Fonte kFontes[] = {Fonte::ArquivoCRLF, Fonte::ArquivoLF, Fonte::ArquivoCR, Fonte::Lista};

// --- The valid file -----------------------------------------------------------------------------

TEST(ValidadorArquivos, ArquivoGeradoValidoPassaComAMensagemDeSucesso)
{
    // Three sizes with three seeds, so that a pass does not depend on one particular content.
    const struct
    {
        qint64 linhas;
        quint64 semente;
    } arquivos[] = {{400, 1}, {3000, 2}, {20000, 3}};
    for (const auto &a : arquivos) {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = a.linhas;
        o.Semente = a.semente;
        // Generated once for each size and then validated from the four sources, so a difference
        // between them cannot come from the data.
        const QStringList linhas = geraListaRegistros(o);
        for (Fonte f : kFontes) {
            SCOPED_TRACE(std::to_string(a.linhas) + " linhas, semente " + std::to_string(a.semente) + ", " + nomeFonte(f));
            auto ctx = novoContexto();
            const Resultado r = valida(*ctx, linhas, f);
            EXPECT_TRUE(r.valido);
            EXPECT_EQ(r.criticas, std::vector<Esperada>{});
            EXPECT_EQ(r.qtdErros, 0);
            EXPECT_TRUE(r.mensagens.contains(QStringLiteral("--> Arquivo \"registros.txt\" validado com sucesso")))
                << r.mensagens.join(QLatin1Char('\n')).toStdString();
            // Every line is delivered exactly once.
            EXPECT_EQ(r.leiturasPorLinha.size(), linhas.size());
            // As many keys as lines, and a count of 1 under each key: together they prove that no
            // line was skipped or repeated.
            for (auto it = r.leiturasPorLinha.cbegin(); it != r.leiturasPorLinha.cend(); ++it)
                EXPECT_EQ(it.value(), 1) << "linha " << it.key();
        }
    }
}

// --- Bad files --------------------------------------------------------------------------------

struct CasoArquivo
{
    // Serves as the name of the gtest case, so it must be unique and made of letters, digits or
    // underscores. It also heads the case's section in the recorded list, where a new name changes
    // the text.
    const char *nome;
    // Changes the valid lines; returns the critiques expected of the result.
    std::function<std::vector<Esperada>(QStringList &linhas, TContextoZET &ctx)> altera;
    // Set when the validator and this expectation disagree: the case is skipped with this reason.
    const char *desacordo = nullptr;
};

// Without it gtest would print the parameter as raw bytes.
void PrintTo(const CasoArquivo &c, std::ostream *os) { *os << c.nome; }

// Line number (1-based) of a 0-based index.
qint64 n(qsizetype i) { return static_cast<qint64>(i) + 1; }

// The format of a field of the layout changed for a case (the test layout has no time or text masks).
TCampoZET *campoDe(TContextoZET &ctx, const char *pReg, int pPos)
{
    // Field numbers here are those of defineCampo: 12 is FONE in the layout and also the twelfth
    // field of a 0005 line.
    return ctx.Registros().getByIdRegistro(QString::fromLatin1(pReg))->getCampoById(pPos);
}

void mudaFormato(TContextoZET &ctx, const char *pReg, int pPos, const char *pFormato)
{
    // The mask is set first and analisaFormato called after it, so the field is analysed with the
    // new text. This touches the context of one run.
    TCampoZET *c = campoDe(ctx, pReg, pPos);
    c->Formato = QString::fromLatin1(pFormato);
    c->analisaFormato();
}

// A line that no 9900 line counts: the counts of the 9900 lines no longer add up to the file's.
Esperada somaDos9900(const QStringList &l)
{
    return {ansi("E- 9900: a soma das quantidades dos registros 9900 difere do total de linhas do arquivo (9999.QTD_LIN): "
                 "falta o registro 9900 de algum registro do arquivo ou há linha sem registro. "),
            n(l.size() - 1), QStringLiteral("9999"), QStringLiteral("QTD_LIN")};
}

// The 9900 line of a record whose count no longer matches its lines.
Esperada contagemDo9900(const QStringList &l, const QString &pRegistro)
{
    // If no 9900 line counts the record, the search ends at the size of the list. That gives a
    // line past the end, which matches no critique, so the case fails visibly.
    qsizetype i = 0;
    while (i < l.size() && !(idDe(l[i]) == QLatin1String("9900") && campo(l[i], 2) == pRegistro))
        ++i;
    return {ansi("E- 9900.QTD_LIN_BLC: a quantidade difere do número de linhas do registro indicado em 9900.LIN_BLC "
                 "(ou o registro não está no arquivo). "),
            n(i), QStringLiteral("9900"), QStringLiteral("QTD_LIN_BLC")};
}

// Each row edits a copy of the base in place and returns its critiques in the order the validator
// gives them. A row runs once for each source and again for the recorded list, so it must depend
// on nothing but its arguments. The order of the rows is also the order of the recorded text.
const CasoArquivo kCasos[] = {
    {"LinhaForaDoLeiaute",
     [](QStringList &l, TContextoZET &ctx) {
         const qsizetype i = indice(l, QStringLiteral("C300")) + 1;
         l.insert(i, QStringLiteral("|Z999|1|"));
         // Recounted after the insertion. Otherwise the old total in 9999 would still agree with
         // the 9900 lines and the second critique would not arise.
         ajustaContagens(l, ctx);
         // The unknown line has neither record nor field. The sum is judged at the last line, so
         // its critique comes second.
         return std::vector<Esperada>{{ansi("E- Esta linha não existe no leiaute. Linha Z999"), n(i), {}, {}}, somaDos9900(l)};
     }},
    {"LinhaForaDaOrdem",
     [](QStringList &l, TContextoZET &) {
         // The participant's address moved after the items: the last item's ANP correlation (0215)
         // may not be followed by 0175.
         const QString endereco = l.takeAt(indice(l, QStringLiteral("0175")));
         // Looked up after the address was taken out, since every line behind it has moved up by
         // one. The address stays in block 0, so no count changes.
         const qsizetype i = indice(l, QStringLiteral("0990"));
         // Guards the premise of the case: the message names the record before, which has to be
         // 0215.
         EXPECT_EQ(idDe(l[i - 1]), QStringLiteral("0215"));
         l.insert(i, endereco);
         return std::vector<Esperada>{
             {foraDaOrdem(QStringLiteral("0215"), ansi("Correlação do Item com a Tabela da ANP"),
                          QStringLiteral("0175"), ansi("Endereço do Participante")),
              n(i), QStringLiteral("0175"), {}}};
     }},
    {"AninhamentoParcelaSemFatura",
     [](QStringList &l, TContextoZET &ctx) {
         // The invoice of a document removed: its instalments hang under the document itself.
         const qsizetype fatura = indice(l, QStringLiteral("C030"));
         // Once the invoice is gone, the same index points at its first instalment, and that is
         // the line reported.
         l.removeAt(fatura);
         ajustaContagens(l, ctx);
         std::vector<Esperada> e{{foraDaOrdem(QStringLiteral("C020"),
                                              ansi("Documento - Nota Fiscal (código 01), Nota Fiscal de Produtor "
                                                   "(código 04) e NF-e (código 55)"),
                                              QStringLiteral("C035"), QStringLiteral("Vencimentos da Fatura")),
                                  n(fatura), QStringLiteral("C035"), {}}};
         // The stray instalments open no group; the next invoice's instalments of the same numbers
         // start a group of their own and are no duplicates of them.
         return e;
     }},
    {"AninhamentoEnderecoDeCadaParticipante",
     [](QStringList &l, TContextoZET &ctx) {
         // The same address line under each participant: the count of an occurrence-1 record
         // restarts per group, and equal lines under different parents are no repetition.
         const QString endereco = l[indice(l, QStringLiteral("0175"))];
         const qsizetype segundo = indice(l, QStringLiteral("0150"), 1) + 1;
         // Confirms that an address follows the second participant. Otherwise the next line would
         // overwrite some other record.
         EXPECT_EQ(idDe(l[segundo]), QStringLiteral("0175"));
         l[segundo] = endereco;
         ajustaContagens(l, ctx);
         return std::vector<Esperada>{};
     }},
    {"OcorrenciaUmRepetida",
     [](QStringList &l, TContextoZET &ctx) {
         // The copy goes right under its original, so both addresses belong to the same
         // participant and the second exceeds the limit of one.
         const qsizetype i = indice(l, QStringLiteral("0175")) + 1;
         l.insert(i, l[i - 1]);
         ajustaContagens(l, ctx);
         return std::vector<Esperada>{
             {ansi("F- A quantidade de registros desta linha não confere com o estabelecido no leiaute. Linha: 0175 - "
                   "Endereço do Participante"),
              n(i), QStringLiteral("0175"), {}}};
     }},
    {"CampoAMenos",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         // The search starts at the last character but one and so passes over the closing bar.
         // From "|a|b|" it finds the bar at index 2 and keeps "|a|": one field fewer, still
         // closed.
         l[i] = l[i].left(l[i].lastIndexOf(QLatin1Char('|'), -2) + 1); // EMAIL dropped
         return std::vector<Esperada>{{qtdCampos(QStringLiteral("0005"), kDesc0005), n(i), QStringLiteral("0005"), {}}};
     }},
    {"CampoAMais",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         // The added field brings its own closing bar, so the count of fields is wrong but the
         // bars are not.
         l[i] += QStringLiteral("extra|");
         return std::vector<Esperada>{{qtdCampos(QStringLiteral("0005"), kDesc0005), n(i), QStringLiteral("0005"), {}}};
     }},
    {"SemBarraFinal",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         // Dropping the closing bar also leaves one part fewer, yet only the critique about the
         // bars is expected.
         l[i].chop(1);
         return std::vector<Esperada>{{semBarras(QStringLiteral("0005"), kDesc0005), n(i), QStringLiteral("0005"), {}}};
     }},
    {"SemBarraInicial",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         // The id can still be read without the leading bar, so the line counts as a known record
         // and must be delivered.
         l[i].remove(0, 1);
         return std::vector<Esperada>{{semBarras(QStringLiteral("0005"), kDesc0005), n(i), QStringLiteral("0005"), {}}};
     }},
    {"LinhaVaziaNoMeio",
     [](QStringList &l, TContextoZET &ctx) {
         // Attached to no record; the previous record is not delivered again.
         const qsizetype i = indice(l, QStringLiteral("0005")) + 1;
         // The text names 0005, the record before the blank line, while the critique's own record
         // is empty. The 9999 total includes the blank line, hence the second critique.
         l.insert(i, QString());
         ajustaContagens(l, ctx);
         return std::vector<Esperada>{{semBarras(QStringLiteral("0005"), kDesc0005), n(i), {}, {}}, somaDos9900(l)};
     }},
    {"LinhaVaziaNoInicio",
     [](QStringList &l, TContextoZET &ctx) {
         // With no record before it, a blank first line brings no critique about bars. Only the
         // total in 9999 gives it away.
         l.insert(0, QString());
         ajustaContagens(l, ctx);
         return std::vector<Esperada>{somaDos9900(l)};
     }},
    {"ObrigatorioNuloComDecimais",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("C020"), 1);
         // A required amount left empty gets the text that suggests "0,00". A required field
         // without decimals gets the shorter one, as in the next case.
         defineCampo(l[i], 14, QString());
         return std::vector<Esperada>{
             {ansi("E- Este campo deve ser preenchido.  Na ausência de valor preencha com \"0,00\"."), n(i),
              QStringLiteral("C020"), QStringLiteral("VL_DOC")}};
     }},
    {"ObrigatorioNulo",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         defineCampo(l[i], 2, QString());
         return std::vector<Esperada>{
             {QStringLiteral("E- Este campo deve ser preenchido. "), n(i), QStringLiteral("0005"), QStringLiteral("NOME_RESP")}};
     }},
    {"FormatoNumeroComUmaDecimal",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("E020"), 2);
         // One decimal place is refused, although the value could be read as a number.
         defineCampo(l[i], 17, QStringLiteral("0,5"));
         return std::vector<Esperada>{{formato("numérico"), n(i), QStringLiteral("E020"), QStringLiteral("VL_OP_ISS")}};
     }},
    {"FormatoNumeroComVirgulaInicial",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("E020"), 2);
         // Two decimals but no digit before the comma: the whole part may not be left out.
         defineCampo(l[i], 17, QStringLiteral(",50"));
         return std::vector<Esperada>{{formato("numérico"), n(i), QStringLiteral("E020"), QStringLiteral("VL_OP_ISS")}};
     }},
    {"FormatoNumeroZeroSemDecimaisPassa",
     [](QStringList &l, TContextoZET &) {
         // A plain zero needs no decimals, unlike the "0,5" two cases above.
         defineCampo(l[indice(l, QStringLiteral("E020"), 2)], 17, QStringLiteral("0"));
         return std::vector<Esperada>{};
     }},
    {"FormatoData31DeFevereiro",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("E020"), 3);
         // The date written is 30 February 2024, day first. Day and month are each within range,
         // so only the calendar can refuse it.
         defineCampo(l[i], 10, QStringLiteral("30022024"));
         return std::vector<Esperada>{{formato("data"), n(i), QStringLiteral("E020"), QStringLiteral("DT_EMIS")}};
     }},
    {"FormatoData29DeFevereiroBissextoPassa",
     [](QStringList &l, TContextoZET &) {
         // 2024 is a leap year, so 29 February exists. With the case above it fixes the limit from
         // both sides.
         defineCampo(l[indice(l, QStringLiteral("E020"), 3)], 10, QStringLiteral("29022024"));
         return std::vector<Esperada>{};
     }},
    {"FormatoHora",
     [](QStringList &l, TContextoZET &ctx) {
         mudaFormato(ctx, "0005", 12, "HHMMSS"); // FONE
         const qsizetype i = indice(l, QStringLiteral("0005"));
         // Hour 24 with zero minutes and seconds: midnight may not be written this way.
         defineCampo(l[i], 12, QStringLiteral("240000"));
         return std::vector<Esperada>{{formato("hora"), n(i), QStringLiteral("0005"), QStringLiteral("FONE")}};
     }},
    {"FormatoHoraLimitesPassam",
     [](QStringList &l, TContextoZET &ctx) {
         mudaFormato(ctx, "0005", 12, "HHMMSS"); // FONE
         // Hour 23, minute 60 and second 60 pass, so 60 is still accepted for minutes and seconds.
         defineCampo(l[indice(l, QStringLiteral("0005"))], 12, QStringLiteral("236060"));
         return std::vector<Esperada>{};
     }},
    {"FormatoTexto",
     [](QStringList &l, TContextoZET &ctx) {
         mudaFormato(ctx, "0005", 8, "XXXXXX"); // COMPL
         const qsizetype i = indice(l, QStringLiteral("0005"));
         defineCampo(l[i], 8, QStringLiteral("Sala \u20AC1")); // byte 80 of Windows-1252, outside U+0020..U+00FF
         return std::vector<Esperada>{{formato("alfanumérico"), n(i), QStringLiteral("0005"), QStringLiteral("COMPL")}};
     }},
    {"TamanhoAcimaDoMaximo",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         // Eleven digits, longer than the field allows. The critique speaks of characters, not of
         // the value.
         defineCampo(l[i], 7, QStringLiteral("12345678901"));
         return std::vector<Esperada>{{ansi("E- A quantidade de caracteres informada é superior à máxima permitida. "), n(i),
                                       QStringLiteral("0005"), QStringLiteral("NUM")}};
     }},
    {"TamanhoAbaixoDoMinimo",
     [](QStringList &l, TContextoZET &ctx) {
         // The minimum is raised to 3 in this run's context. "Sé" is two characters, though three
         // bytes in UTF-8, so it also shows that characters are counted.
         campoDe(ctx, "0005", 9)->Preenchido = 3; // BAIRRO
         const qsizetype i = indice(l, QStringLiteral("0005"));
         defineCampo(l[i], 9, QStringLiteral("Sé"));
         return std::vector<Esperada>{{ansi("B- A quantidade de caracteres é inferior à mínima requerida (3). "), n(i),
                                       QStringLiteral("0005"), QStringLiteral("BAIRRO")}};
     }},
    {"ValorForaDaLista",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0001"));
         // One wrong value breaks two checks: the field's list of values as soon as the line is
         // read, and the rule on the block later.
         defineCampo(l[i], 2, QStringLiteral("2"));
         return std::vector<Esperada>{
             {QStringLiteral("F- Informe um valor constante na lista. "), n(i), QStringLiteral("0001"), QStringLiteral("IND_DAD")},
             // Judged at the block's end, reported on the record it is about.
             {ansi("E- 0001.IND_DAD: informe 0 quando o bloco 0 tiver registros além de 0000, 0001 e 0990 e 1 quando não tiver. "),
              n(i), QStringLiteral("0001"), QStringLiteral("IND_DAD")}};
     }},
    {"TabelaDeReferencia",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0150"), 1);
         // 9999999 (unknown or abroad) is a code of the table.
         defineCampo(l[i], 11, QStringLiteral("9999998"));
         return std::vector<Esperada>{{ansi("E- Código do município inexistente na tabela de municípios do IBGE. "), n(i),
                                       QStringLiteral("0150"), QStringLiteral("COD_MUN")}};
     }},
    {"Municipio9999999DeParticipanteGenericoPassa",
     [](QStringList &l, TContextoZET &) {
         // The generic participant of the migration: neither CNPJ nor CPF nor IE.
         const qsizetype i = indice(l, QStringLiteral("0150"));
         // With CNPJ, CPF and IE all empty the participant counts as generic, which allows the
         // code 9999999 set below.
         for (int c : {5, 6, 9})
             defineCampo(l[i], c, QString());
         defineCampo(l[i], 11, QStringLiteral("9999999"));
         return std::vector<Esperada>{};
     }},
    {"DigitoCNPJ",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0150"));
         QString cnpj = campo(l[i], 5);
         // The last check digit goes up by one and 9 wraps to 0, so it is still a digit and
         // differs from the right one whatever the seed produced.
         cnpj[13] = QLatin1Char(static_cast<char>('0' + (cnpj[13].digitValue() + 1) % 10));
         defineCampo(l[i], 5, cnpj);
         return std::vector<Esperada>{{kFormacao, n(i), QStringLiteral("0150"), QStringLiteral("CNPJ")}};
     }},
    {"DigitoCNPJCatorzeZeros",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0150"));
         // Fourteen zeros satisfy the check-digit arithmetic, since a sum of zeros gives the digit
         // 0. They have to be refused for themselves.
         defineCampo(l[i], 5, QStringLiteral("00000000000000"));
         return std::vector<Esperada>{{kFormacao, n(i), QStringLiteral("0150"), QStringLiteral("CNPJ")}};
     }},
    {"DigitoCPF",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0005"));
         QString cpf = campo(l[i], 4);
         // The same change on the eleventh and last digit of a CPF.
         cpf[10] = QLatin1Char(static_cast<char>('0' + (cpf[10].digitValue() + 1) % 10));
         defineCampo(l[i], 4, cpf);
         return std::vector<Esperada>{{kFormacao, n(i), QStringLiteral("0005"), QStringLiteral("CPF_RESP")}};
     }},
    {"DigitoIE",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("0150"), 1);
         QString ie = campo(l[i], 9);
         // Addressed from the end, because the length of a state registration varies with the
         // state.
         ie[ie.size() - 1] = QLatin1Char(static_cast<char>('0' + (ie.back().digitValue() + 1) % 10));
         defineCampo(l[i], 9, ie);
         return std::vector<Esperada>{{kFormacao, n(i), QStringLiteral("0150"), QStringLiteral("IE")}};
     }},
    {"DigitoIEDeOutraUF",
     [](QStringList &l, TContextoZET &) {
         // A registration valid in its own state, given for another state.
         const qsizetype a = indice(l, QStringLiteral("0150")), b = indice(l, QStringLiteral("0150"), 1);
         // The number keeps its right check digit for the first participant's state. Only the
         // rules of the second one's state refuse it.
         defineCampo(l[b], 9, campo(l[a], 9));
         return std::vector<Esperada>{{kFormacao, n(b), QStringLiteral("0150"), QStringLiteral("IE")}};
     }},
    {"ListaOrdenadaForaDeOrdem",
     [](QStringList &l, TContextoZET &ctx) {
         // The participants' list made an ordered one (and no longer consulted by the documents).
         campoDe(ctx, "0150", 2)->Funcao()->OrdenadoLista = true;
         // A field may have no function, hence the test of f. Leaving the references in place
         // would bring a second kind of check into a case about order alone.
         for (int c = 0; c < ctx.Campos().Count(); ++c)
             if (TFuncaoCampoZET *f = ctx.Campos().getCampoZET(c)->Funcao(); f && f->IdRegistroChecarLista == QLatin1String("0150"))
                 f->IdRegistroChecarLista.clear();
         // The second participant moved ahead of the first with its address line.
         const qsizetype segundo = indice(l, QStringLiteral("0150"), 1);
         const QString p2 = l.takeAt(segundo);
         // Taken from the same index: once the participant is out, its address line has moved up
         // into that place.
         const QString endereco2 = l.takeAt(segundo);
         EXPECT_EQ(idDe(endereco2), QStringLiteral("0175"));
         const qsizetype primeiro = indice(l, QStringLiteral("0150"));
         // Both go in at one index, the address first, so the participant inserted after it ends
         // up ahead of it.
         l.insert(primeiro, endereco2);
         l.insert(primeiro, p2);
         // The order breaks at the participant that now comes second, so the index is looked up in
         // the rearranged lines.
         return std::vector<Esperada>{{ansi("F- Os valores informados não estão em ordem crescente. "),
                                       n(indice(l, QStringLiteral("0150"), 1)), QStringLiteral("0150"), QStringLiteral("COD_PART")}};
     }},
    {"ListaUnicaRepetida",
     [](QStringList &l, TContextoZET &) {
         // The address line replaced by a copy of its participant.
         const qsizetype i = indice(l, QStringLiteral("0175"));
         // The counts are left alone on purpose: one more 0150 and one fewer 0175 falsify both
         // 9900 lines, while their sum and the total in 9999 still agree.
         l[i] = l[i - 1];
         return std::vector<Esperada>{
             {ansi("E- Os dados de identificação do registro estão coincidentes (chave duplicada). "), n(i),
              QStringLiteral("0150"), QStringLiteral("COD_PART")},
             {chaveDuplicadaLinha(QStringLiteral("0150"), QStringLiteral("Tabela de Cadastro do Participante")), n(i),
              QStringLiteral("0150"), {}},
             contagemDo9900(l, QStringLiteral("0150")), contagemDo9900(l, QStringLiteral("0175"))};
     }},
    {"CodigoDaListaSemUso",
     [](QStringList &l, TContextoZET &) {
         // No document uses the second participant any more.
         for (QString &linha : l)
             if (idDe(linha) == QLatin1String("C020") || idDe(linha) == QLatin1String("E020"))
                 defineCampo(linha, 4, QStringLiteral("PART000001"));
         // A code without use is known only at the end of the file, so the critique has the last
         // line and no record or field. PART000002 is named as the first unused code.
         return std::vector<Esperada>{
             {ansi("E- Este código da tabela deve constar em algum registro documental, e vice-versa.  Linha: 0150: "
                   "Tabela de Cadastro do Participante; campo 2: C\u00f3digo de identifica\u00e7\u00e3o do participante no "
                   "arquivo;\u00b4primeira ocorr\u00eancia: PART000002"),
              n(l.size() - 1), {}, {}}};
     }},
    {"RegraFalha",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("C990"));
         // Only the count written in C990 is wrong. The 9900 and 9999 lines look at other numbers,
         // so a single critique results.
         defineCampo(l[i], 2, QString::number(campo(l[i], 2).toInt() + 1));
         return std::vector<Esperada>{
             {ansi("E- A quantidade de linhas do bloco C não confere. "), n(i), QStringLiteral("C990"), QStringLiteral("QTD_LIN_C")}};
     }},
    {"FatorFalha",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("C300"), 2);
         // The base and the rate stay as generated, so their product no longer gives the tax of
         // the item.
         defineCampo(l[i], 15, QStringLiteral("1,00"));
         return std::vector<Esperada>{
             {ansi("E- O valor do ICMS do item difere da base de cálculo multiplicada pela alíquota. "), n(i),
              QStringLiteral("C300"), QStringLiteral("VL_ICMS_I")}};
     }},
    {"FatorDaDataInicial",
     [](QStringList &l, TContextoZET &) {
         // Field 3 becomes 2 March 2024. One change fails in two places: the rule of the first
         // record, which is reported under DT_FIN, and the G020 line that repeats the date.
         defineCampo(l[0], 3, QStringLiteral("02032024"));
         return std::vector<Esperada>{
             {ansi("E- A data inicial deve ser o primeiro dia do mês. "), 1, QStringLiteral("0000"), QStringLiteral("DT_FIN")},
             {ansi("E- G020.DT_INI: a data inicial deve ser igual à data inicial do arquivo (0000.DT_INI)."),
              n(indice(l, QStringLiteral("G020"))), QStringLiteral("G020"), QStringLiteral("DT_INI")}};
     }},
    {"AgrupadorTotalDoCfop",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("E025"));
         // Larger than any total of the generated items, so the comparison fails whichever CFOP
         // the line carries.
         defineCampo(l[i], 2, QStringLiteral("999999999,99"));
         return std::vector<Esperada>{{ansi("E- A parcela do valor contábil supera o total dos itens com o mesmo CFOP. "), n(i),
                                       QStringLiteral("E025"), QStringLiteral("VL_CONT_P")}};
     }},
    {"RegistroObrigatorioAusente",
     [](QStringList &l, TContextoZET &ctx) {
         // An inventory with a stock value requires its items after it.
         const qsizetype i = indice(l, QStringLiteral("H020"));
         // The index above stays good, because the lines removed come after the inventory. The
         // 9900 line of H030 goes with them, so after the recount no closing total is wrong.
         removeRegistros(l, QStringLiteral("H030"));
         ajustaContagens(l, ctx);
         return std::vector<Esperada>{
             {ansi("E- O registro H030 é obrigatório neste caso. "), n(i), QStringLiteral("H020"), {}}};
     }},
    {"ParticipanteDeTerceiroNoBloco0",
     [](QStringList &l, TContextoZET &) {
         // A document of a third party whose participant is in block 0, before it, is valid.
         const qsizetype i = indice(l, QStringLiteral("C020"), 4);
         // The fifth document changes its field 3 alone. Its participant was already in block 0,
         // which is all the rule asks.
         defineCampo(l[i], 3, QStringLiteral("1"));
         return std::vector<Esperada>{};
     }},
    {"ParticipanteDeTerceiroAusenteDoBloco0",
     [](QStringList &l, TContextoZET &) {
         const qsizetype i = indice(l, QStringLiteral("C020"), 4);
         defineCampo(l[i], 3, QStringLiteral("1"));
         // The unknown code fails twice on the same field: once by the rule for third-party
         // documents and once by the check against the participants' list.
         defineCampo(l[i], 4, QStringLiteral("PART999999"));
         return std::vector<Esperada>{
             {ansi("E- O participante do documento emitido por terceiros não consta do registro 0150. "), n(i), QStringLiteral("C020"),
              QStringLiteral("COD_PART")},
             {ansi("E- O participante informado não consta do registro 0150. "), n(i), QStringLiteral("C020"), QStringLiteral("COD_PART")}};
     }},
    {"ChaveDuplicada",
     [](QStringList &l, TContextoZET &) {
         // The second item of the first document takes the first one's number, as written (zero-padded).
         const qsizetype i = indice(l, QStringLiteral("C300"), 1);
         // Two adjacent items belong to the same document. The same number under different
         // documents would be no duplicate.
         EXPECT_EQ(idDe(l[i - 1]), QStringLiteral("C300"));
         defineCampo(l[i], 2, campo(l[i - 1], 2));
         return std::vector<Esperada>{{chaveDuplicadaLinha(QStringLiteral("C300"), QStringLiteral("Itens do Documento")), n(i),
                                       QStringLiteral("C300"), {}}};
     }},
    {"ChaveDuplicadaSoPelaCaixa",
     [](QStringList &l, TContextoZET &ctx) {
         // Two instalment-title keys that differ only in letter case.
         const qsizetype i = indice(l, QStringLiteral("C030"));
         defineCampo(l[i], 4, QStringLiteral("dup-a"));
         QString copia = l[i];
         defineCampo(copia, 4, QStringLiteral("DUP-A"));
         defineCampo(copia, 7, QStringLiteral("0")); // no instalments under the copy
         // Inserted right below the original, under the same document, so the keys meet in one
         // group and differ in case alone. The critique falls on the copy.
         l.insert(i + 1, copia);
         ajustaContagens(l, ctx);
         return std::vector<Esperada>{{chaveDuplicadaLinha(QStringLiteral("C030"), QStringLiteral("Fatura do Documento")),
                                       n(i + 1), QStringLiteral("C030"), {}}};
     }},
};

// Holds no state: all a case needs comes from its parameter and is built inside the test body.
class ArquivosRuins : public ::testing::TestWithParam<CasoArquivo>
{
};

TEST_P(ArquivosRuins, CriticasExatasIguaisEmQualquerQuebraEFonte)
{
    const CasoArquivo &caso = GetParam();
    if (caso.desacordo)
        GTEST_SKIP() << caso.desacordo;
    for (Fonte f : kFontes) {
        SCOPED_TRACE(nomeFonte(f));
        auto ctx = novoContexto();
        QStringList linhas = linhasBase();
        // The change comes before the run because it may alter the layout as well as the lines. It
        // is made anew for each source, on a new context and a new copy of the base.
        const std::vector<Esperada> esperadas = caso.altera(linhas, *ctx);
        const Resultado r = valida(*ctx, linhas, f);
        EXPECT_EQ(r.criticas, esperadas);
        // Any critique makes the file invalid, whichever letter its text begins with. A case that
        // returns an empty list must pass.
        EXPECT_EQ(r.valido, esperadas.empty());
        EXPECT_EQ(r.qtdErros, static_cast<qint64>(esperadas.size()));
        // Every line of a known record is delivered once; none twice, none unknown or without fields.
        qint64 conhecidas = 0;
        // Worked out from the changed lines, not from a fixed number, since cases add and remove
        // lines. A line without its leading bar still counts as known.
        for (const QString &linha : linhas)
            if (!linha.isEmpty() && ctx->Registros().getByIdRegistro(idDe(linha)))
                ++conhecidas;
        EXPECT_EQ(r.leiturasPorLinha.size(), conhecidas);
        for (auto it = r.leiturasPorLinha.cbegin(); it != r.leiturasPorLinha.cend(); ++it) {
            EXPECT_EQ(it.value(), 1) << "linha " << it.key();
            const QString &linha = linhas[it.key() - 1];
            // The keys count from 1 and the list from 0. With the totals compared above, this
            // rules out that an unknown line took the place of a known one.
            EXPECT_FALSE(linha.isEmpty() || !ctx->Registros().getByIdRegistro(idDe(linha))) << "linha " << it.key();
        }
    }
}

// Each row becomes a test of its own, named after it, so a single case can be run with a filter.
INSTANTIATE_TEST_SUITE_P(Tabela, ArquivosRuins, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoArquivo> &i) { return std::string(i.param.nome); });

// --- Other file-level behaviour ---------------------------------------------------------------

TEST(ValidadorArquivos, RegistroObrigatorioAusenteNomeiaARegraEORegistroRequerido)
{
    auto ctx = novoContexto();
    QStringList linhas = linhasBase();
    // The same change as the case in the table. Here the text of the rule is checked, which the
    // table does not compare.
    removeRegistros(linhas, QStringLiteral("H030"));
    ajustaContagens(linhas, *ctx);
    const Resultado r = valida(*ctx, linhas, Fonte::ArquivoCRLF);
    // Fatal, because the rule text kept is that of the first critique and must belong to the
    // missing record.
    ASSERT_EQ(r.criticas.size(), 1u);
    EXPECT_TRUE(r.regraPrimeira.startsWith(QStringLiteral("Itens do inventário\r\n"))) << r.regraPrimeira.toStdString();
    // The text opens with the name of the rule and closes with the record it requires, id and
    // description. What lies between is left open.
    EXPECT_TRUE(r.regraPrimeira.endsWith(QStringLiteral("Registro Requerido:\r\nH030 - Item do inventário")))
        << r.regraPrimeira.toStdString();
}

TEST(ValidadorArquivos, LimiteDeCriticasParaOArquivo)
{
    // MaxQtdErr 2: the line that reaches the limit keeps all its critiques (here two), the next
    // bad line and the end-of-file checks are not reached, and the result is false.
    auto ctx = novoContexto();
    // The 0001 line gives one critique, below the limit. The 0005 line adds two and is finished
    // first, so the run stops at 3 and not at 2.
    ctx->MaxQtdErr = 2;
    QStringList linhas = linhasBase();
    const qsizetype a = indice(linhas, QStringLiteral("0001"));
    defineCampo(linhas[a], 2, QStringLiteral("7"));
    const qsizetype b = indice(linhas, QStringLiteral("0005"));
    defineCampo(linhas[b], 2, QString());
    defineCampo(linhas[b], 7, QStringLiteral("12345678901"));
    // This fault and the wrong total in the last line are bait: they lie past the stop and must
    // not be reported.
    defineCampo(linhas[indice(linhas, QStringLiteral("0200"))], 2, QString());
    linhas.last() = QStringLiteral("|9999|1|");
    for (Fonte f : kFontes) {
        SCOPED_TRACE(nomeFonte(f));
        // The context is used again for each source, so the count toward the limit has to start
        // over with every run.
        const Resultado r = valida(*ctx, linhas, f);
        EXPECT_FALSE(r.valido);
        const std::vector<Esperada> esperadas{
            {QStringLiteral("F- Informe um valor constante na lista. "), n(a), QStringLiteral("0001"), QStringLiteral("IND_DAD")},
            {QStringLiteral("E- Este campo deve ser preenchido. "), n(b), QStringLiteral("0005"), QStringLiteral("NOME_RESP")},
            {ansi("E- A quantidade de caracteres informada é superior à máxima permitida. "), n(b), QStringLiteral("0005"),
             QStringLiteral("NUM")}};
        EXPECT_EQ(r.criticas, esperadas);
        // The count goes past MaxQtdErr, because the limit is looked at between lines and not
        // between critiques.
        EXPECT_EQ(r.qtdErros, 3);
        EXPECT_FALSE(r.mensagens.contains(QStringLiteral("--> Arquivo \"registros.txt\" validado com sucesso")));
        // The line after the limit was split but not delivered.
        EXPECT_FALSE(r.leiturasPorLinha.contains(n(b) + 1));
    }
}

// Bytes no record file may carry, inside a field: each is refused with the critique of its line,
// record, field and byte, whatever the line break; a line that holds one is not taken as clean,
// and the characters Windows-1252 defines among those bytes' neighbours pass.
TEST(ValidadorArquivos, BytesQueNenhumArquivoDeRegistrosTrazSaoRecusados)
{
    // Control bytes, 7F and the five values Windows-1252 leaves unassigned are refused. 0A and 0D
    // are absent because they would break the line in two. The accepted ones are assigned
    // neighbours such as 80, the euro sign, and E7, the letter ç.
    const struct
    {
        unsigned char byte;
        bool recusado;
    } casos[] = {{0x00, true}, {0x01, true}, {0x08, true}, {0x09, true}, {0x0B, true}, {0x0C, true}, {0x1A, true},
                 {0x1B, true}, {0x1F, true}, {0x7F, true}, {0x81, true}, {0x8D, true}, {0x8F, true}, {0x90, true},
                 {0x9D, true}, {0x80, false}, {0x82, false}, {0x8C, false}, {0x8E, false}, {0x91, false}, {0x9C, false},
                 {0x9E, false}, {0xA0, false}, {0xE7, false}};
    const QStringList &base = linhasBase();
    const qsizetype i = indice(base, QStringLiteral("0150"));
    ASSERT_GE(i, 0);
    // The code of the first participant and the name of the second are kept as bytes, because the
    // search below runs over the raw file.
    const QByteArray codigo = text::toWin1252(campo(base[i], 2));
    const qsizetype nome = indice(base, QStringLiteral("0150"), 1);
    ASSERT_GE(nome, 0);
    const QByteArray textoNome = text::toWin1252(campo(base[nome], 3));
    for (const auto &c : casos) {
        // Two upper-case digits, as the message writes them: byte 1 becomes "01" and not "1".
        const QString hex = QString::number(c.byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        for (const QByteArray &quebra : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
            SCOPED_TRACE(hex.toStdString() + (quebra.size() == 2 ? " CR LF" : quebra == "\n" ? " LF" : " CR"));
            auto ctx = novoContexto();
            const QString caminho = gravaArquivo(base, quebra);
            QFile f(caminho);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The byte is put into the raw content. It cannot go through text, because some of
            // these values stand for no character in Windows-1252.
            QByteArray bytes = f.readAll();
            f.close();
            // In the participant's code (a key), and in the middle of another participant's name.
            const QByteArray antes = "|0150|" + codigo + "|";
            const qsizetype p = bytes.indexOf(antes);
            ASSERT_GE(p, 0);
            // Just before the closing bar, so the byte ends the code: "|0150|AB|" is 9 bytes long
            // and the insertion falls at offset 8.
            bytes.insert(p + antes.size() - 1, char(c.byte));
            const QByteArray antesNome = "|" + textoNome + "|";
            // The search starts after the first participant's code, so it cannot match an earlier
            // text.
            const qsizetype q = bytes.indexOf(antesNome, p + antes.size());
            ASSERT_GE(q, 0);
            // Past the opening bar and two letters, so the byte lies inside the name and not at
            // its edge.
            bytes.insert(q + 3, char(c.byte));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            TValidadorZET v;
            ctx->ArquivoValidar = caminho;
            const bool valido = v.validarArquivo(ctx.get(), caminho, false);
            // Only the critiques about the byte are compared. A changed code is also a changed
            // key, and that can bring others which are not the subject here. For the same reason
            // an accepted byte is not required to give a valid file.
            std::vector<Esperada> proibidos, outras;
            for (int k = 0; k < v.Criticas()->Count(); ++k) {
                const TCritica *cr = v.Criticas()->getItem(k);
                Esperada e{cr->MensagemErro(), static_cast<qint64>(cr->NumLinhaArquivo()), cr->IdRegistro(), cr->NomeCampo()};
                (e.mensagem.contains(QStringLiteral("não é permitido no arquivo")) ? proibidos : outras).push_back(e);
            }
            const QString descricao = ctx->Registros().getByIdRegistro(QStringLiteral("0150"))->Descricao;
            const auto critica = [&](int pCampo, const char *pNome) {
                // The byte is joined to the text and only the second piece takes arguments: the
                // number and the name of the field.
                return ansi("E- Este campo contém um caractere que não é permitido no arquivo (byte 0x") + hex +
                       QStringLiteral(", campo %1 - %2). Linha 0150: ").arg(pCampo).arg(ansi(pNome)) + descricao;
            };
            if (c.recusado) {
                EXPECT_FALSE(valido);
                // One critique for each place, in the order of the lines. Both participants are
                // 0150 records, so the field and the line tell them apart.
                EXPECT_EQ(proibidos, (std::vector<Esperada>{{critica(2, "COD_PART"), n(i), QStringLiteral("0150"), QStringLiteral("COD_PART")},
                                                            {critica(3, "NOME"), n(nome), QStringLiteral("0150"), QStringLiteral("NOME")}}));
            } else {
                EXPECT_EQ(proibidos, std::vector<Esperada>{});
            }
        }
    }
}

TEST(ValidadorArquivos, ArquivoVazioNaoESucesso)
{
    for (Fonte f : kFontes) {
        SCOPED_TRACE(nomeFonte(f));
        auto ctx = novoContexto();
        // On disk this is a file of zero bytes, in memory a list without items. Both count as a
        // failure, not as a file without errors.
        const Resultado r = valida(*ctx, QStringList{}, f);
        EXPECT_FALSE(r.valido);
        // No line can be blamed, so the number is 0 and record and field are empty.
        EXPECT_EQ(r.criticas, (std::vector<Esperada>{{ansi("E- O arquivo não contém nenhum registro."), 0, {}, {}}}));
        EXPECT_FALSE(r.mensagens.contains(QStringLiteral("--> Arquivo \"registros.txt\" validado com sucesso")));
        EXPECT_TRUE(r.leiturasPorLinha.isEmpty());
    }
}

TEST(ValidadorArquivos, ListaEArquivoDaoAsMesmasLinhasComVariosErros)
{
    // Several unrelated faults in one file: both overloads report them on the same lines.
    QStringList linhas = linhasBase();
    defineCampo(linhas[indice(linhas, QStringLiteral("0001"))], 2, QStringLiteral("9"));
    // Day 32 in the sixth E020 line: a format fault with no link to the others.
    defineCampo(linhas[indice(linhas, QStringLiteral("E020"), 5)], 10, QStringLiteral("32012024"));
    linhas.insert(indice(linhas, QStringLiteral("H020")), QStringLiteral("|X123|"));
    // Each index is looked up in the list as it stands after the insertion before it. The closing
    // counts are not adjusted, which adds faults of its own.
    linhas.insert(indice(linhas, QStringLiteral("9001")), QString());
    auto a = novoContexto();
    auto b = novoContexto();
    const Resultado arquivo = valida(*a, linhas, Fonte::ArquivoLF);
    const Resultado lista = valida(*b, linhas, Fonte::Lista);
    // A lower bound only: the four faults planted must show, and the exact number is left to the
    // recorded list. It also keeps two empty results from passing as equal.
    EXPECT_GE(arquivo.criticas.size(), 4u);
    EXPECT_EQ(arquivo.criticas, lista.criticas);
    // The deliveries are compared too, so a line the two overloads number differently shows even
    // if it has no critique.
    EXPECT_EQ(arquivo.leiturasPorLinha, lista.leiturasPorLinha);
}

// --- Recorded critique lists -------------------------------------------------------------------
// Each list was recorded from the validator and must not change: a faster validator gives the
// same critiques, in the same order, with the same lines and texts. TAVIR_GRAVA_GOLDEN=1 records
// them again (only when a change of result is intended).

// The list is the same whether the accumulators no rule reads are stored or not.
QString criticasDoArquivo(const QString &pCaminho)
{
    // Indexed by the bool of the loop: 0 with all accumulators stored, 1 with only those that a
    // rule reads.
    QString listas[2];
    for (const bool soLidos : {false, true}) {
        auto ctx = novoContexto();
        ctx->ArquivoValidar = pCaminho;
        TValidadorZET v;
        // Set before the run starts, since it decides what is stored while the lines are read.
        v.setSoAgrupadoresLidos(soLidos);
        const bool ok = v.validarArquivo(ctx.get(), pCaminho, false);
        // The result, the error count and the critiques go into one text, so a single comparison
        // covers the three.
        listas[soLidos] = test::serializaCriticas(ok, v.QtdErrosValidacao(), *v.Criticas());
    }
    // A difference fails the test but still returns the first list, so the comparison with the
    // recorded one also takes place.
    EXPECT_EQ(listas[0], listas[1]) << "os agrupadores que nenhuma regra lê mudaram as críticas";
    return listas[0];
}

void confereGolden(const QString &pNome, const QString &pAtual)
{
    // While recording, the text is written and nothing is compared, so such a run says nothing
    // about correctness.
    if (test::gravandoGolden()) {
        test::gravaGolden(pNome, pAtual);
        return;
    }
    const QString esperado = test::leGolden(pNome);
    // A null text means that no list was recorded. An empty one is not null and goes on to the
    // comparison.
    ASSERT_FALSE(esperado.isNull()) << "lista gravada ausente: " << pNome.toStdString();
    if (pAtual == esperado)
        return;
    // The first line that differs says more than the whole texts.
    const QStringList a = pAtual.split(QLatin1Char('\n'));
    const QStringList e = esperado.split(QLatin1Char('\n'));
    // Runs to the end of the longer text. value() gives an empty line past the end of the shorter
    // one, so a missing line shows as a difference.
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i)
        if (a.value(i) != e.value(i)) {
            ADD_FAILURE() << pNome.toStdString() << ", linha " << i + 1 << "\n  gravada: " << e.value(i).toStdString()
                          << "\n  obtida:  " << a.value(i).toStdString();
            // Stops at the first difference, because one inserted line would make all the lines
            // after it differ as well.
            return;
        }
}

TEST(ValidadorGolden, ArquivosRuinsDaoAsCriticasGravadas)
{
    QString todas;
    // Validates one list of lines and appends its outcome under a "# name" heading. It builds its
    // own context, so the result depends on the lines and the limit alone.
    auto registra = [&](const QString &pNome, const QStringList &pLinhas, int pMaxQtdErr = 0) {
        auto ctx = novoContexto();
        ctx->MaxQtdErr = pMaxQtdErr;
        const QString caminho = gravaArquivo(pLinhas, "\r\n", QStringLiteral("ruim.txt"));
        ctx->ArquivoValidar = caminho;
        TValidadorZET v;
        const bool ok = v.validarArquivo(ctx.get(), caminho, false);
        todas += QStringLiteral("# ") + pNome + QLatin1Char('\n') +
                 test::serializaCriticas(ok, v.QtdErrosValidacao(), *v.Criticas());
    };
    int casos = 0;
    for (const CasoArquivo &caso : kCasos) {
        auto ctx = novoContexto();
        QStringList linhas = linhasBase();
        // The critiques returned are not needed here. Layout changes go to this local context and
        // not to the one registra builds, so the list is recorded with the unchanged layout.
        caso.altera(linhas, *ctx);
        registra(QString::fromLatin1(caso.nome), linhas);
        ++casos;
    }
    // The bad files of the other file-level tests above.
    {
        auto ctx = novoContexto();
        QStringList linhas = linhasBase();
        removeRegistros(linhas, QStringLiteral("H030"));
        ajustaContagens(linhas, *ctx);
        // The table has a case of the same name, so this heading appears twice in the recorded
        // text, each time in a fixed place.
        registra(QStringLiteral("RegistroObrigatorioAusente"), linhas);
        ++casos;
    }
    {
        QStringList linhas = linhasBase();
        defineCampo(linhas[indice(linhas, QStringLiteral("0001"))], 2, QStringLiteral("7"));
        const qsizetype b = indice(linhas, QStringLiteral("0005"));
        defineCampo(linhas[b], 2, QString());
        defineCampo(linhas[b], 7, QStringLiteral("12345678901"));
        defineCampo(linhas[indice(linhas, QStringLiteral("0200"))], 2, QString());
        linhas.last() = QStringLiteral("|9999|1|");
        // The same lines as the test of the limit, with the same limit of 2, so the list ends with
        // the critiques of the 0005 line.
        registra(QStringLiteral("LimiteDeCriticas"), linhas, 2);
        ++casos;
    }
    {
        QStringList linhas = linhasBase();
        defineCampo(linhas[indice(linhas, QStringLiteral("0001"))], 2, QStringLiteral("9"));
        defineCampo(linhas[indice(linhas, QStringLiteral("E020"), 5)], 10, QStringLiteral("32012024"));
        linhas.insert(indice(linhas, QStringLiteral("H020")), QStringLiteral("|X123|"));
        linhas.insert(indice(linhas, QStringLiteral("9001")), QString());
        // The lines of the test that compares file and list, here recorded with their full
        // critiques.
        registra(QStringLiteral("VariosErros"), linhas);
        ++casos;
    }
    // The 43 rows of the table and the three files above. A new case needs this number raised and
    // the list recorded again.
    EXPECT_EQ(casos, 46);
    confereGolden(QStringLiteral("ruins.txt"), todas);
}

TEST(ValidadorGolden, ArquivosGeradosEDanificadosAoAcasoDaoAsCriticasGravadas)
{
    QString todas;
    for (quint64 semente = 1; semente <= 40; ++semente) {
        TOpcoesGeracaoRegistros o;
        // Between 600 and 2200 lines: seed 1 gives 1000, seed 4 gives 2200 and seed 5 is back at
        // 600.
        o.QtdLinhas = 600 + static_cast<qint64>(semente % 5) * 400;
        o.Semente = 100 + semente;
        QStringList linhas = geraListaRegistros(o);
        // Damages the lines in place and returns a description of what it did. The amount runs
        // from 1 to 12: seed 11 asks for 12 and seed 12 for 1.
        const QStringList danos = test::danificaLinhas(linhas, semente, 1 + static_cast<int>(semente % 12));
        const QString caminho = gravaArquivo(linhas, "\r\n", QStringLiteral("danificado.txt"));
        // The damage is part of the recorded text, so a change in the way lines are damaged shows
        // in the heading and not just as other critiques.
        todas += QStringLiteral("# semente %1: %2\n").arg(semente).arg(danos.join(QStringLiteral(", "))) +
                 criticasDoArquivo(caminho);
    }
    confereGolden(QStringLiteral("danificados.txt"), todas);
}

// A generated file written in the temp folder (the same content as the benchmark's files).
QString arquivoGerado(qint64 pLinhas)
{
    const QString caminho = QDir(test::tempDir()).filePath(QStringLiteral("gerado_%1.txt").arg(pLinhas));
    // A file of that name is used as it stands. The generation runs once and later calls merely
    // return the path.
    if (!QFileInfo::exists(caminho)) {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = pLinhas;
        // Fixed, because the recorded lists belong to exactly this content.
        o.Semente = 2024;
        geraArquivoRegistros(caminho, o);
    }
    return caminho;
}

TEST(ValidadorGolden, ArquivoDe200MilLinhasIntactoEDanificado)
{
    const QString caminho = arquivoGerado(200000);
    // The intact file comes first, so that a failure there is not mistaken for an effect of the
    // damage.
    confereGolden(QStringLiteral("gerado_200000.txt"), criticasDoArquivo(caminho));
    // The same file with damage spread over it: keys, lists and accumulators of a big file.
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList linhas = text::fromWin1252(f.readAll()).split(QStringLiteral("\r\n"));
    f.close();
    // The break after the last line leaves an empty item when the text is split. Kept, it would be
    // written back as an extra blank line.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    // Junk of any kind may end the run early (a letter where a rule reads a number); junk of
    // digits only lets it reach the end of the file.
    for (const bool soNumeros : {false, true}) {
        // A copy for each round, so the second kind of damage starts from intact lines and not
        // from those of the first.
        QStringList danificadas = linhas;
        const QStringList danos = test::danificaLinhas(danificadas, 2024, 60, soNumeros);
        const QString nome = soNumeros ? QStringLiteral("gerado_200000_danificado_numeros.txt")
                                       : QStringLiteral("gerado_200000_danificado.txt");
        // One name for the damaged file and for its recorded list, different in each round so that
        // the two lists do not overwrite each other.
        const QString danificado = gravaArquivo(danificadas, "\r\n", nome);
        confereGolden(nome, QStringLiteral("# %1\n").arg(danos.join(QStringLiteral(", "))) +
                                criticasDoArquivo(danificado));
    }
}

// 1 and 4 million lines take minutes: only with TAVIR_GOLDEN_GRANDES=1 (the benchmark checks
// the same lists on every run).
TEST(ValidadorGolden, ArquivosDe1E4MilhoesDeLinhas)
{
    const char *grandes = std::getenv("TAVIR_GOLDEN_GRANDES");
    // Unset, empty or beginning with 0 all mean no.
    if (!grandes || !*grandes || *grandes == '0')
        GTEST_SKIP() << "TAVIR_GOLDEN_GRANDES não definido";
    for (qint64 n : {qint64(1000000), qint64(4000000)}) {
        const QString lista = criticasDoArquivo(arquivoGerado(n));
        // The list of a file this size is not stored in full: its hash, its length and its first
        // line stand for it. A failure therefore shows that something changed, not which critique.
        confereGolden(QStringLiteral("gerado_%1.txt").arg(n), QStringLiteral("sha256 %1 tamanho %2\n%3")
                                                                  .arg(QString::fromLatin1(test::hashTexto(lista)))
                                                                  .arg(lista.size())
                                                                  .arg(lista.section(QLatin1Char('\n'), 0, 0)));
        // The call finds the existing file and returns its path, so the file is removed and not
        // generated again. The next run has to create it anew.
        QFile::remove(arquivoGerado(n));
    }
}

} // namespace
} // namespace tavir
