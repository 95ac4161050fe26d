/*
 * Turns a plain description of an invoice into the bytes of an nfeProc document. The digit helpers
 * complete short bases into full registration numbers, and the access key is derived from the same
 * fields that are then written to the XML, so key and content agree. The main function goes
 * through the groups in document order, passing parties and items to two helpers that share one
 * XML writer. Amounts are texts written as given; the total alone is worked out here, when the
 * note brings none. A group named in `omitir` is skipped together with what it contains.
 */
#include "tools/testsupport/nfe_teste.h"

#include "util/check_digits.h"

#include <QXmlStreamWriter>

namespace tavir::test {

// The base must already have twelve digits, as its length is not checked here: 112223330001
// becomes 11222333000181.
QString cnpjTeste(const QString &pBase12) { return pBase12 + digitosCNPJ(pBase12); }

QString cpfTeste(const QString &pBase9) { return pBase9 + digitosCPF(pBase9); }

// Finds the check digits by trial: the endings 00 to 99 are tried in order and the first one the
// validator accepts is returned, so the rule for the digits stays in the validator. The result is
// a null string when none of them passes.
QString ieTeste(const QString &pBase7)
{
    for (int dv = 0; dv < 100; ++dv) {
        // Padding to two places keeps the number at nine digits: 7 is tried as "07".
        const QString ie = pBase7 + QStringLiteral("%1").arg(dv, 2, 10, QChar(u'0'));
        if (validaIENoveDigitos(ie))
            return ie;
    }
    return {};
}

QString chaveAcessoTeste(const NFeTeste &n)
{
    // Year and month are cut by position, so the date must begin as yyyy-MM: "2015-03-01T…" gives
    // "15" and "03", that is "1503".
    const QString aamm = n.emissao.mid(2, 2) + n.emissao.mid(5, 2);
    // An emitter without a CNPJ is given fourteen zeros, which keeps the later fields in their
    // places; its CPF does not enter the key.
    const QString doc = n.emitente.cnpj.isEmpty() ? QString(14, u'0') : n.emitente.cnpj;
    // The widths are 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43, and the check digit makes 44. Series 1
    // becomes "001" and number 1234 "000001234". cUF, mod, tpEmis and cNF are not padded, so they
    // must come with their exact widths.
    const QString base = n.cUF + aamm + doc + n.mod + QStringLiteral("%1").arg(n.serie, 3, 10, QChar(u'0'))
                         + QStringLiteral("%1").arg(n.nNF, 9, 10, QChar(u'0')) + QString::number(n.tpEmis) + n.cNF;
    return base + calculaDigitoModulo11(base, 9);
}

namespace {

constexpr auto kNs = "http://www.portalfiscal.inf.br/nfe";

// Writes straight into the caller's byte array, which must outlive the writer. Elements are named
// by namespace, and the prefix they get follows from the declaration made before the first
// element.
class Escritor
{
public:
    Escritor(QByteArray &pSaida, const QString &pPrefixo) : w(&pSaida), prefixo(pPrefixo) {}

    void inicio(const char *pNome)
    {
        w.writeStartElement(QString::fromLatin1(kNs), QString::fromLatin1(pNome));
    }
    void fim() { w.writeEndElement(); }
    void valor(const char *pNome, const QString &pTexto)
    {
        // A null text writes no element at all, while an empty text that is not null would write
        // an empty element.
        if (!pTexto.isNull())
            w.writeTextElement(QString::fromLatin1(kNs), QString::fromLatin1(pNome), pTexto);
    }
    // Must be called right after inicio(), before any child or text, while the start tag is still
    // open.
    void atributo(const char *pNome, const QString &pValor) { w.writeAttribute(QString::fromLatin1(pNome), pValor); }

    QXmlStreamWriter w;
    QString prefixo;
};

// Used for both emitter and recipient, which differ in the names of the group and its address. The
// city and country names are fixed, whatever cMun and cPais hold, and IE follows the closed
// address.
void escreveParte(Escritor &e, const char *pGrupo, const char *pEndereco, const ParteNFeTeste &p)
{
    e.inicio(pGrupo);
    if (!p.cnpj.isEmpty())
        e.valor("CNPJ", p.cnpj);
    if (!p.cpf.isEmpty())
        e.valor("CPF", p.cpf);
    e.valor("xNome", p.nome);
    e.inicio(pEndereco);
    e.valor("xLgr", p.logradouro);
    e.valor("nro", p.numero);
    e.valor("xBairro", p.bairro);
    e.valor("cMun", p.cMun);
    e.valor("xMun", QStringLiteral("MANAUS"));
    e.valor("UF", p.uf);
    e.valor("CEP", p.cep);
    e.valor("cPais", p.cPais);
    e.valor("xPais", QStringLiteral("BRASIL"));
    e.valor("fone", p.fone);
    e.fim();
    if (!p.ie.isEmpty())
        e.valor("IE", p.ie);
    e.fim();
}

void escreveItem(Escritor &e, const NFeTeste &n, const ItemNFeTeste &it, int pNumero)
{
    e.inicio("det");
    e.atributo("nItem", QString::number(pNumero));
    if (!n.semGrupo(QStringLiteral("prod"))) {
        e.inicio("prod");
        e.valor("cProd", it.codigo);
        e.valor("cEAN", QString());
        e.valor("xProd", it.descricao);
        e.valor("NCM", it.ncm);
        e.valor("CFOP", it.cfop);
        e.valor("uCom", it.unidade);
        e.valor("qCom", it.qtd);
        e.valor("vUnCom", it.vUnit);
        e.valor("vProd", it.vProd);
        e.valor("uTrib", it.unidade);
        e.valor("qTrib", it.qtd);
        e.valor("vUnTrib", it.vUnit);
        if (!it.vDesc.isEmpty())
            e.valor("vDesc", it.vDesc);
        e.valor("indTot", QStringLiteral("1"));
        // Numbering starts from 1: the first DI is "1500001", and the adi numbers begin again in
        // each DI.
        for (int d = 0; d < it.declaracoes; ++d) {
            e.inicio("DI");
            e.valor("nDI", QStringLiteral("150000%1").arg(d + 1));
            e.valor("dDI", n.emissao.left(10));
            e.valor("xLocDesemb", QStringLiteral("MANAUS"));
            e.valor("UFDesemb", QStringLiteral("AM"));
            e.valor("dDesemb", n.emissao.left(10));
            e.valor("cExportador", QStringLiteral("EXP01"));
            for (int a = 0; a < it.adicoesPorDI; ++a) {
                e.inicio("adi");
                e.valor("nAdicao", QString::number(a + 1));
                e.valor("nSeqAdic", QString::number(a + 1));
                e.valor("cFabricante", QStringLiteral("FAB01"));
                e.fim();
            }
            e.fim();
        }
        e.fim();
    }
    if (!n.semGrupo(QStringLiteral("imposto"))) {
        e.inicio("imposto");
        if (!n.semGrupo(QStringLiteral("ICMS"))) {
            e.inicio("ICMS");
            if (it.icms == ItemNFeTeste::Icms::ICMS00) {
                e.inicio("ICMS00");
                e.valor("orig", QString::number(it.orig));
                e.valor("CST", it.cst);
                e.valor("modBC", QStringLiteral("3"));
                e.valor("vBC", it.vBC);
                e.valor("pICMS", it.pICMS);
                e.valor("vICMS", it.vICMS);
            } else {
                e.inicio("ICMSSN102");
                e.valor("orig", QString::number(it.orig));
                e.valor("CSOSN", QStringLiteral("102"));
            }
            // Closes ICMS00 or ICMSSN102, whichever branch opened it; the next call closes ICMS.
            // The IPI block below shares its closing calls in the same way.
            e.fim();
            e.fim();
        }
        // IPI depends on the item's own setting, not on `omitir`, though it disappears along with
        // the whole imposto group.
        if (it.ipi != ItemNFeTeste::Ipi::Nenhum) {
            e.inicio("IPI");
            e.valor("cEnq", QStringLiteral("999"));
            if (it.ipi == ItemNFeTeste::Ipi::Trib) {
                e.inicio("IPITrib");
                e.valor("CST", it.ipiCst);
                e.valor("vBC", it.vBCIPI);
                e.valor("pIPI", it.pIPI);
                e.valor("vIPI", it.vIPI);
            } else {
                e.inicio("IPINT");
                e.valor("CST", it.ipiCst);
            }
            e.fim();
            e.fim();
        }
        e.fim();
    }
    e.fim();
}

} // namespace

QByteArray escreveNFeTeste(const NFeTeste &n)
{
    QByteArray saida;
    Escritor e(saida, n.prefixo);
    const QString ns = QString::fromLatin1(kNs);
    e.w.writeStartDocument();
    // The namespace has to be declared before nfeProc is started, so that it lands on the root.
    // Otherwise QXmlStreamWriter would make up a prefix of its own.
    if (n.prefixo.isEmpty())
        e.w.writeDefaultNamespace(ns);
    else
        e.w.writeNamespace(ns, n.prefixo);
    e.inicio("nfeProc");
    e.atributo("versao", n.versao);
    e.inicio("NFe");
    e.inicio("infNFe");
    e.atributo("Id", QStringLiteral("NFe") + chaveAcessoTeste(n));
    e.atributo("versao", n.versao);
    const bool v200 = n.versao == u"2.00";
    if (!n.semGrupo(QStringLiteral("ide"))) {
        e.inicio("ide");
        e.valor("cUF", n.cUF);
        e.valor("cNF", n.cNF);
        e.valor("natOp", n.natOp);
        if (n.versao != u"4.00")
            e.valor("indPag", n.indPag);
        e.valor("mod", n.mod);
        e.valor("serie", QString::number(n.serie));
        e.valor("nNF", QString::number(n.nNF));
        // Layout 2.00 takes a date without time: the first ten characters of
        // "2015-03-01T10:00:00-04:00" are "2015-03-01".
        e.valor(v200 ? "dEmi" : "dhEmi", v200 ? n.emissao.left(10) : n.emissao);
        if (!n.saiEnt.isEmpty())
            e.valor(v200 ? "dSaiEnt" : "dhSaiEnt", v200 ? n.saiEnt.left(10) : n.saiEnt);
        e.valor("tpNF", QString::number(n.tpNF));
        e.valor("cMunFG", n.emitente.cMun);
        e.valor("tpImp", QStringLiteral("1"));
        e.valor("tpEmis", QString::number(n.tpEmis));
        e.valor("cDV", chaveAcessoTeste(n).right(1));
        e.valor("tpAmb", QStringLiteral("1"));
        e.fim();
    }
    if (!n.semGrupo(QStringLiteral("emit")))
        escreveParte(e, "emit", "enderEmit", n.emitente);
    if (!n.semGrupo(QStringLiteral("dest")))
        escreveParte(e, "dest", "enderDest", n.destinatario);
    // The sum is kept in whole cents so that binary fractions do not add up. Rounding matters:
    // 0.29 * 100 is slightly under 29 as a double and would be cut to 28.
    qint64 centavos = 0;
    int numero = 0;
    if (!n.semGrupo(QStringLiteral("det"))) {
        for (const ItemNFeTeste &it : n.itens) {
            escreveItem(e, n, it, ++numero);
            centavos += qRound64(it.vProd.toDouble() * 100);
        }
    }
    // Items of 100.00 and 0.05 give 10005 cents, and the padded remainder makes "100.05" rather
    // than "100.5". With det left out the sum is zero and the total "0.00", unless the note sets
    // vNF.
    const QString total = n.vNF.isEmpty() ? QStringLiteral("%1.%2").arg(centavos / 100).arg(centavos % 100, 2, 10, QChar(u'0')) : n.vNF;
    if (!n.semGrupo(QStringLiteral("total"))) {
        e.inicio("total");
        e.inicio("ICMSTot");
        // The same total serves as vBC, vProd, vNF and, in 4.00, vPag. Discounts and taxes of the
        // items do not change it.
        e.valor("vBC", total);
        e.valor("vICMS", QStringLiteral("0.00"));
        e.valor("vBCST", QStringLiteral("0.00"));
        e.valor("vST", QStringLiteral("0.00"));
        e.valor("vProd", total);
        e.valor("vFrete", QStringLiteral("0.00"));
        e.valor("vSeg", QStringLiteral("0.00"));
        e.valor("vDesc", QStringLiteral("0.00"));
        e.valor("vII", QStringLiteral("0.00"));
        e.valor("vIPI", QStringLiteral("0.00"));
        e.valor("vPIS", QStringLiteral("0.00"));
        e.valor("vCOFINS", QStringLiteral("0.00"));
        e.valor("vOutro", QStringLiteral("0.00"));
        e.valor("vNF", total);
        e.fim();
        e.fim();
    }
    if (!n.semGrupo(QStringLiteral("transp"))) {
        e.inicio("transp");
        e.valor("modFrete", QStringLiteral("9"));
        e.fim();
    }
    if (n.versao == u"4.00") {
        e.inicio("pag");
        e.inicio("detPag");
        e.valor("indPag", n.indPag);
        e.valor("tPag", QStringLiteral("01"));
        e.valor("vPag", total);
        e.fim();
        e.fim();
    }
    e.fim(); // infNFe
    e.fim(); // NFe
    // The protocol is a sibling of NFe inside nfeProc and repeats the key of the Id attribute.
    e.inicio("protNFe");
    e.atributo("versao", n.versao);
    e.inicio("infProt");
    e.valor("chNFe", chaveAcessoTeste(n));
    e.valor("cStat", QStringLiteral("100"));
    e.fim();
    e.fim();
    e.fim(); // nfeProc
    e.w.writeEndDocument();
    return saida;
}

} // namespace tavir::test
