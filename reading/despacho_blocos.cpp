// The dispatch of the import pass: each record read goes to the importer of the block its opening
// record chose, until the block's closing record.

#include "reading/despacho_blocos.h"

#include "database/datamodules/dm.h"
#include "import/contexto_importacao.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "reading/arquivo_gerado.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"
#include "rules/modo_arredondamento.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace tavir {

namespace {

// Trims the space character only.
QString apara(const QString &t)
{
    // f is one past the last character kept. The second loop stops at i, so a text of spaces alone
    // ends with i equal to f and gives an empty string. Tabs and other blanks stay.
    qsizetype i = 0, f = t.size();
    while (i < f && t.at(i) == QLatin1Char(' '))
        ++i;
    while (f > i && t.at(f - 1) == QLatin1Char(' '))
        --f;
    return (i == 0 && f == t.size()) ? t : t.mid(i, f - i);
}

// A field the record does not have reads as empty text, so callers cannot tell it from a field
// left blank.
QString campo(const TInterfaceRegistro &r, const QString &nome)
{
    const TCampoZET *c = r.FieldByName(nome);
    return c ? c->AsString() : QString();
}

// A code read as a number ("," or "." as the decimal separator), rounded to the nearest integer
// with ties to even (the caller runs under round-to-nearest); 0 when it is not a number. Codes are
// as long as a CNPJ or longer: whole numbers are read exactly in 64 bits, and one beyond them
// counts as the largest 64-bit value.
qint64 codigo(const QString &t)
{
    // The exact integer reading comes first because a double holds only 53 bits: an 18-digit code
    // read as a double could lose its last digits.
    QString s = apara(t);
    bool ok = false;
    const qint64 inteiro = s.toLongLong(&ok);
    if (ok)
        return inteiro;
    // Only texts that are not plain 64-bit integers get here. "12,5" becomes 12.5 and rounds to
    // 12, while "13,5" rounds to 14, ties going to the even number.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    // 2^63, the first double past the 64-bit range.
    constexpr double kLimite = 9223372036854775808.0;
    const double r = std::nearbyint(v);
    // The range is tested before the cast, since converting an out-of-range double to an integer
    // is undefined in C++. The upper test includes equality because 2^63 itself no longer fits;
    // the lower one does not, because -2^63 does.
    if (r >= kLimite)
        return std::numeric_limits<qint64>::max();
    if (r < -kLimite)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

// The maxima start at 0 and codigo gives 0 for text that is no number, so such codes, and negative
// ones, never move them.
void maximo(qint64 &pMaximo, const QString &pTexto)
{
    const qint64 v = codigo(pTexto);
    if (pMaximo < v)
        pMaximo = v;
}

// The blocks whose importer also takes the closing record (they write while reading).
template <void (*Trata)(TContextoImportacao &, TInterfaceRegistro &)>
void comFechamento(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim, const char (&fechamento)[5])
{
    // The importer runs before the id is compared, which is how it also receives the closing
    // record. The array type char[5] admits only literals of four characters plus the terminator,
    // matching the length 4 used in the comparison.
    Trata(c, r);
    fim = r.IdRegistro() == QLatin1String(fechamento, 4);
}

// The blocks that are collected and written after the file: the closing record only ends them.
template <void (*Trata)(TContextoImportacao &, TInterfaceRegistro &)>
void semFechamento(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim, const char (&fechamento)[5])
{
    // The comparison comes first here, so the importer is never called with the closing record.
    if (r.IdRegistro() == QLatin1String(fechamento, 4)) {
        fim = true;
        return;
    }
    Trata(c, r);
}

// These wrappers give the importers' differently named methods one signature, so that each can be
// a template argument of comFechamento or semFechamento.
void trataA(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoA().TrataRegBlocoA(r); }
void trataB(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoB().TrataRegBlocoB(r); }
void trataC(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoC().TrataRegBlocoC(r); }
void trataD(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoD().TrataRegBlocoD(r); }
void trataE(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoE().TrataRegBlocoE(r); }
void trataF(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoF().TrataRegBlocoF(r); }
void trataG(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoG().TrataRegBlocoG(r); }
void trataH(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoH().TrataRegBlocoH(r); }
void trataI(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoI().TrataRegBlocoI(r); }
void trataJ(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoJ().TrataRegBlocoJ(r); }
void trataZ(TContextoImportacao &c, TInterfaceRegistro &r) { c.BlocoZ().TrataRegBlocoZ(r); }
void trata8(TContextoImportacao &c, TInterfaceRegistro &r) { c.Bloco8().TrataRegBloco8(r); }
void trata9(TContextoImportacao &c, TInterfaceRegistro &r) { c.Bloco9().TrataRegBloco9(r); }

} // namespace

void ProcessaRegistroBloco0(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim)
{
    c.Bloco0().TrataRegBloco0(r);
    // Every record of block 0 goes to its importer, but the handover to the later blocks below
    // happens once, at the closing record.
    if (r.IdRegistro() != QLatin1String("0990"))
        return;
    fim = true;
    TRegistroDeclarado *ident = c.Bloco0().IdentificacaoPai();
    c.BlocoF().setIdentificacaoPai(ident);
    c.BlocoG().setIdentificacaoPai(ident);
    c.BlocoI().setIdentificacaoPai(ident);
    // Block 0 has written everything: its unused reserved keys go back before the counters are read.
    c.Bloco0().EncerraChaves();
    // The keys of the later blocks are drawn for the period block 0 has just opened.
    const int m = c.DataModule ? c.DataModule->MovimentoAberto() : c.Bloco0().Movimento();
    // The period number must reach the context and each importer before the counters are refreshed
    // on the last line. It comes from the data module when there is one, else from block 0's
    // importer.
    c.NumMovimento = m;
    c.ParaCadaImportador([m](TImportaBlocoGenerico &i) { i.setMovimento(m); });
    c.atualizaContadoresTabelasContexto();
}

// Changing a block between semFechamento and comFechamento changes whether its importer sees the
// closing record, and so when it may write.
void ProcessaRegistroBlocoA(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trataA>(r, c, fim, "A990"); }
void ProcessaRegistroBlocoB(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trataB>(r, c, fim, "B990"); }
void ProcessaRegistroBlocoC(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { comFechamento<trataC>(r, c, fim, "C990"); }
void ProcessaRegistroBlocoD(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trataD>(r, c, fim, "D990"); }
void ProcessaRegistroBlocoE(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { comFechamento<trataE>(r, c, fim, "E990"); }
void ProcessaRegistroBlocoF(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { comFechamento<trataF>(r, c, fim, "F990"); }
void ProcessaRegistroBlocoG(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { comFechamento<trataG>(r, c, fim, "G990"); }
void ProcessaRegistroBlocoH(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { comFechamento<trataH>(r, c, fim, "H990"); }
void ProcessaRegistroBlocoI(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trataI>(r, c, fim, "I990"); }
void ProcessaRegistroBlocoJ(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trataJ>(r, c, fim, "J990"); }
void ProcessaRegistroBlocoZ(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trataZ>(r, c, fim, "Z990"); }
void ProcessaRegistroBloco8(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { comFechamento<trata8>(r, c, fim, "8990"); }
void ProcessaRegistroBloco9(TInterfaceRegistro &r, TContextoImportacao &c, bool &fim) { semFechamento<trata9>(r, c, fim, "9990"); }

// Only opening records are in the table: "0000" for block 0 and the "001" record for the others.
// Any other id, such as "C300", gives null, and the caller then has no block to hand it to.
TProcessaRegistroBloco SelecionaMetodo(const TInterfaceRegistro &pInterfaceRegistro)
{
    static const struct
    {
        const char *abertura;
        TProcessaRegistroBloco metodo;
    } kBlocos[] = {{"0000", ProcessaRegistroBloco0}, {"A001", ProcessaRegistroBlocoA}, {"B001", ProcessaRegistroBlocoB},
                   {"C001", ProcessaRegistroBlocoC}, {"D001", ProcessaRegistroBlocoD}, {"E001", ProcessaRegistroBlocoE},
                   {"F001", ProcessaRegistroBlocoF}, {"G001", ProcessaRegistroBlocoG}, {"H001", ProcessaRegistroBlocoH},
                   {"I001", ProcessaRegistroBlocoI}, {"J001", ProcessaRegistroBlocoJ}, {"Z001", ProcessaRegistroBlocoZ},
                   {"8001", ProcessaRegistroBloco8}, {"9001", ProcessaRegistroBloco9}};
    const QString &id = pInterfaceRegistro.IdRegistro();
    for (const auto &b : kBlocos)
        if (id == QLatin1String(b.abertura, 4))
            return b.metodo;
    return nullptr;
}

// The run's settings, Obrigatoriedade and FiltraObrigatoriedade, are left as they are; only what
// was gathered from records is put back here.
void TDespachoBlocos::Reinicia()
{
    ProcessaBlocoAtual = nullptr;
    RegistrosNaoIncorporados.clear();
    IndicadorConteudo.clear();
    MaxCodPar = 0;
    MaxNatOper = 0;
    ItemEntrada = ItemSaida = Caldrim = QStringLiteral("N");
}

// Works apart from LeuRegistro: it neither selects a block handler nor uses the import context, so
// no record reaches an importer from here.
void TDespachoBlocos::LeuRegistroValidacao(TInterfaceRegistro &r, TArquivoGerado *pArquivo)
{
    TEscopoArredondamento arredondamento(TModoArredondamento::maParaMaisProximo);
    const QString &id = r.IdRegistro();
    const QString sim = QStringLiteral("S");
    if (id == QLatin1String("C300")) {
        // Once both flags are "S" no further item can change them, and the CFOP is no longer read.
        if (ItemEntrada == QLatin1String("N") || ItemSaida == QLatin1String("N")) {
            const QString cfop = apara(campo(r, QStringLiteral("CFOP")));
            if (!cfop.isEmpty()) {
                // The first digit decides: "1102" gives 1 and marks an entry, "5102" gives 5 and
                // marks an exit. A CFOP that starts with something other than a digit counts as 0,
                // hence as an entry; an empty one marks neither.
                const int digito = cfop.front().isDigit() ? cfop.front().digitValue() : 0;
                (digito < 5 ? ItemEntrada : ItemSaida) = sim;
            }
        }
    } else if (id == QLatin1String("0025")) {
        if (apara(campo(r, QStringLiteral("COD_BF_ICMS"))) == QLatin1String("DV001"))
            Caldrim = sim;
    }
    // Without a file the flags above are still noted, but no line or receipt data is kept.
    if (!pArquivo)
        return;
    if (registroEhDoIndice(id))
        pArquivo->RegistrosIndice().append(r.AsString());
    // The receipt is offered every record, not only those whose lines went into the index.
    pArquivo->ReciboCapsulaZET().carregadados(r);
}

void TDespachoBlocos::LeuRegistro(TInterfaceRegistro &r, qint64 pLinha)
{
    // codigo rounds with nearbyint, which follows the current rounding mode. This object sets the
    // mode for the whole call, the importers' work included.
    TEscopoArredondamento arredondamento(TModoArredondamento::maParaMaisProximo);
    const QString &id = r.IdRegistro();
    // The opening record selects the handler and is itself handed to it in this same call. The
    // handler then stays for the following records until one ends the block.
    if (!ProcessaBlocoAtual)
        ProcessaBlocoAtual = SelecionaMetodo(r);
    if (ProcessaBlocoAtual) {
        bool fimBloco = false;
        const TRegistroZET *reg = r.RegistroZET();
        // With the filter on, a record needs a layout definition whose obligations hold the run's
        // letter, and G610 and G615 are left out even then. With the filter off none of this is
        // asked, not even the definition.
        const bool daObrigacao = !FiltraObrigatoriedade || (reg && reg->Obrigatoriedades.contains(Obrigatoriedade) &&
                                                            id != QLatin1String("G610") && id != QLatin1String("G615"));
        if (daObrigacao) {
            // Set before the handler runs, so the context already holds this record's line while
            // the importer works.
            m_contexto.setLinhaArquivo(pLinha);
            ProcessaBlocoAtual(r, m_contexto, fimBloco);
        } else {
            // A skipped closing record never reaches its handler, so the block's end is recognised
            // here by its "990" ending. Otherwise the old handler would stay in place and the next
            // block's opening record would not select its own.
            if (id.mid(1, 3) == QLatin1String("990"))
                fimBloco = true;
            // Each id is listed once: C190 skipped three times and then D100 give " , C190 ,
            // D100".
            const QString marca = QStringLiteral(" , ") + id;
            if (!RegistrosNaoIncorporados.contains(marca))
                RegistrosNaoIncorporados += marca;
        }
        if (fimBloco)
            ProcessaBlocoAtual = nullptr;
    }

    // The header data is taken after the dispatch and independently of it, so a 0030, 0001, 0150
    // or 0400 that was not imported still counts.
    if (id == QLatin1String("0030")) {
        TReg0030 &g = Reg0030;
        QString *const destinos[] = {&g.PRF_ISS, &g.PRF_ICMS, &g.PRF_RIDF, &g.PRF_RUDF, &g.PRF_LMC, &g.PRF_RV,
                                     &g.PRF_RI,  &g.IND_ED,   &g.IND_ARQ,  &g.IND_EC,   &g.IND_ISS, &g.IND_RT,
                                     &g.IND_ICMS, &g.IND_ST,  &g.IND_AT,   &g.IND_IPI,  &g.IND_RI};
        const char *const nomes[] = {"PRF_ISS", "PRF_ICMS", "PRF_RIDF", "PRF_RUDF", "PRF_LMC", "PRF_RV",  "PRF_RI",  "IND_ED", "IND_ARQ",
                                     "IND_EC",  "IND_ISS",  "IND_RT",   "IND_ICMS", "IND_ST",  "IND_AT", "IND_IPI", "IND_RI"};
        // The two arrays are matched by position and both hold 17 entries. A field added to or
        // moved in one must be added or moved in the other at the same place.
        for (std::size_t i = 0; i < std::size(nomes); ++i)
            *destinos[i] = apara(campo(r, QLatin1String(nomes[i])));
    } else if (id == QLatin1String("0001")) {
        IndicadorConteudo = campo(r, QStringLiteral("IND_DAD"));
    } else if (id == QLatin1String("0150")) {
        // Codes "7", "12" and "ABC" leave 12 here: the last reads as 0 and does not exceed the
        // maximum.
        maximo(MaxCodPar, campo(r, QStringLiteral("COD_PART")));
    } else if (id == QLatin1String("0400")) {
        maximo(MaxNatOper, campo(r, QStringLiteral("COD_NAT")));
    }
}

} // namespace tavir
