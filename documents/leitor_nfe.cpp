/*
 * Turns a parsed NF-e XML tree into a TA_ArquivoNFe and, separately, decides whether the tree is a
 * note that belongs to the taxpayer. Results travel as text: an empty QString means success,
 * anything else is the message of the first group that failed, where reading stops. Inside a group
 * the converters throw FalhaGrupo, and the method reading that group catches it and answers with
 * the group's message. Reading follows a fixed order: identification, parties, places, items,
 * totals, transport. Products not yet known are gathered on the way, as each item is read.
 */
#include "documents/leitor_nfe.h"

namespace tavir::documents {

namespace {

// A lookup that finds nothing yields this value, which is what tells an absent element from an
// empty one.
constexpr int kNenhum = ArvoreXml::kNenhum;

//! A text that does not convert, or a required element missing inside a group.
struct FalhaGrupo
{
};

QString naoContem(QStringView pGrupo)
{
    return QStringLiteral("Arquivo não contém grupo \"%1\"").arg(pGrupo);
}

// One arg call fills both markers, so the argument order matters: the element takes %1 and its
// group %2, as in "nNF" of "ide".
QString semElemento(QStringView pElemento, QStringView pGrupo)
{
    return QStringLiteral("Arquivo não contém o elemento obrigatório \"%1\" do grupo \"%2\"").arg(pElemento, pGrupo);
}

// For a group that is present but cannot be built, because a value does not convert or a mandatory
// part inside it is missing; naoContem is for a group that is itself absent.
QString falhaCriacao(QStringView pGrupo)
{
    return QStringLiteral("Falha na criação da classe do grupo \"%1\"").arg(pGrupo);
}

// Works on one document per instance, since mNovosDoDocumento starts empty with it. The tree, the
// known products and the list of new ones are held by reference and must outlive it.
class Leitor
{
public:
    Leitor(const ArvoreXml &pXml, const QSet<QString> &pProdutos, std::vector<ProdutoNovo> &pNovos)
        : x(pXml), mProdutos(pProdutos), mNovos(pNovos)
    {
    }

    QString ler(TA_ArquivoNFe &pDoc);

private:
    // Absent gives no value, while an empty element gives an empty text; text never fails a group
    // by itself.
    Texto texto(int pNo, QStringView pNome) const
    {
        const int f = x.filho(pNo, pNome);
        return f == kNenhum ? Texto() : Texto(x.texto(f).toString());
    }
    // Absent gives no value, but an element that is present and not a whole int, an empty one
    // included, throws and so fails the whole group. Leading zeros are lost: a CEP of "01310100"
    // becomes 1310100.
    Inteiro inteiro(int pNo, QStringView pNome) const
    {
        const int f = x.filho(pNo, pNome);
        if (f == kNenhum)
            return {};
        bool ok = false;
        const int v = x.texto(f).toInt(&ok, 10);
        if (!ok)
            throw FalhaGrupo{};
        return v;
    }
    // Same rules as inteiro with 64 bits, needed for telephone numbers: "11987654321" is above the
    // int limit of 2147483647 and would fail there.
    InteiroLongo inteiroLongo(int pNo, QStringView pNome) const
    {
        const int f = x.filho(pNo, pNome);
        if (f == kNenhum)
            return {};
        bool ok = false;
        const qint64 v = x.texto(f).toLongLong(&ok, 10);
        if (!ok)
            throw FalhaGrupo{};
        return v;
    }
    // Keeps the same split between absent (no value) and unreadable (throws), with NumeroNFe::ler
    // deciding what is readable.
    Numero numero(int pNo, QStringView pNome) const
    {
        const int f = x.filho(pNo, pNome);
        if (f == kNenhum)
            return {};
        NumeroNFe v;
        if (!NumeroNFe::ler(x.texto(f), v))
            throw FalhaGrupo{};
        return v;
    }
    //! The first ten characters as yyyy-mm-dd, so a date with time and zone gives its day.
    Data data(int pNo, QStringView pNome) const
    {
        const int f = x.filho(pNo, pNome);
        if (f == kNenhum)
            return {};
        const QStringView t = x.texto(f);
        // The length is tested first so that the indexing stays inside the text.
        // "2024-03-15T10:20:00-03:00" passes and yields 2024-03-15; "15/03/2024" has no dash at
        // position 4 and throws.
        if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
            throw FalhaGrupo{};
        bool okA = false, okM = false, okD = false;
        const int ano = QStringView(t).mid(0, 4).toInt(&okA);
        const int mes = QStringView(t).mid(5, 2).toInt(&okM);
        const int dia = QStringView(t).mid(8, 2).toInt(&okD);
        const QDate d(ano, mes, dia);
        // QDate rejects days that do not exist, so "2024-02-30" fails the group even though its
        // three parts are numbers.
        if (!okA || !okM || !okD || !d.isValid())
            throw FalhaGrupo{};
        return d;
    }
    //! The consecutive siblings of that name, from the first child of that name.
    template <typename F>
    QString lista(int pPai, QStringView pNome, F pLerUm) const
    {
        // The run ends at the first sibling with another name, so elements of that name further on
        // are not visited. No element at all is success; a caller that needs at least one checks
        // for it beforehand.
        for (int n = x.filho(pPai, pNome); n != kNenhum && x.nome(n) == pNome; n = x.proximoIrmao(n)) {
            const QString erro = pLerUm(n);
            if (!erro.isEmpty())
                return erro;
        }
        return {};
    }

    QString lerIde(int pInf, const QString &pVersao, TA_ArquivoNFe &pDoc);
    QString lerParte(int pInf, QStringView pGrupo, QStringView pEndereco, std::optional<TParteNFe> &pParte);
    QString lerLocal(int pInf, QStringView pGrupo, std::optional<TLocalNFe> &pLocal);
    QString lerDet(int pDet, TH_DetalheProdServ &pItem);
    QString lerProd(int pProd, TI_ProdServNFe &p);
    QString lerImposto(int pImposto, TM_TributosProdServ &pImp);
    QString lerTotal(int pInf, TA_ArquivoNFe &pDoc);
    QString lerTransp(int pInf, TA_ArquivoNFe &pDoc);

    const ArvoreXml &x;
    const QSet<QString> &mProdutos;
    std::vector<ProdutoNovo> &mNovos;
    // Codes this document has already added to mNovos, so a product repeated over several items is
    // added once.
    QSet<QString> mNovosDoDocumento;
};

QString Leitor::lerIde(int pInf, const QString &pVersao, TA_ArquivoNFe &pDoc)
{
    const int ide = x.filho(pInf, u"ide");
    if (ide == kNenhum)
        return naoContem(u"ide");
    // The layout version picks the element names: 2.00 has plain dates (dEmi, dSaiEnt), any other
    // text, an empty one included, takes the date-and-time names (dhEmi, dhSaiEnt).
    const bool v200 = pVersao == u"2.00";
    const QStringView emissao = v200 ? u"dEmi" : u"dhEmi";
    // What identifies the document: a note without one of them would be stored without it, or
    // blank it on a note already stored under the same key.
    QString id;
    // The Id starts with a three-character prefix, so a text of three characters or fewer holds no
    // key and counts as missing.
    if (!x.atributo(pInf, u"Id", id) || id.trimmed().size() <= 3)
        return semElemento(u"Id", u"infNFe");
    // The first one absent or blank, in this order, is the one named in the message. This runs
    // before the conversions so that the user learns which element is missing instead of getting
    // the general creation failure.
    for (const QStringView elemento : {QStringView(u"mod"), QStringView(u"serie"), QStringView(u"nNF"), emissao}) {
        const int f = x.filho(ide, elemento);
        if (f == kNenhum || x.texto(f).trimmed().isEmpty())
            return semElemento(elemento, u"ide");
    }
    try {
        TB_IdentificacaoNFe b;
        // Drops the "NFe" prefix and leaves the bare access key.
        b.B03_CodChaveAcesso = id.mid(3);
        const QStringView saiEnt = v200 ? u"dSaiEnt" : u"dhSaiEnt";
        const int tpNF = x.filho(ide, u"tpNF");
        // Read for exits too, although they do not store it, because the entry or exit date below
        // may need it.
        const Data dataEmissao = data(ide, emissao);
        // Exits carry no issue date; the entry or exit date falls back on the issue date.
        if (!(tpNF != kNenhum && x.texto(tpNF) == u"1"))
            b.B09_DataEmissao = dataEmissao;
        // An exit issued on 2024-03-15 without its own exit date gets B10 = 2024-03-15 and an
        // empty B09. The fallback covers only an absent element: one that is present but
        // unreadable throws.
        b.B10_DataSaiEnt = x.filho(ide, saiEnt) != kNenhum ? data(ide, saiEnt) : dataEmissao;
        b.B04_NatOperacao = texto(ide, u"natOp");
        b.B05_IndFormaPgto = inteiro(ide, u"indPag");
        // From 4.00 the payment indicator moved to the payment group.
        if (!b.B05_IndFormaPgto && x.filho(ide, u"indPag") == kNenhum && pVersao == u"4.00")
            b.B05_IndFormaPgto = inteiro(x.caminho(pInf, u"pag/detPag"), u"indPag");
        b.B06_CodModelo = texto(ide, u"mod");
        b.B07_Serie = inteiro(ide, u"serie");
        b.B08_NumDocFiscal = inteiro(ide, u"nNF");
        b.B11_TipoOperacao = inteiro(ide, u"tpNF");
        b.B22_TipoEmissao = inteiro(ide, u"tpEmis");
        b.B02_CodUFEmitente = inteiro(ide, u"cUF");
        // Stored only once every field has converted, so a failure above leaves pDoc without a
        // half-filled identification.
        pDoc.B_IdentificacaoNFe = std::move(b);
    } catch (const FalhaGrupo &) {
        return falhaCriacao(u"ide");
    }
    return {};
}

// Reads issuer and recipient alike; pGrupo and pEndereco name the party's element and its address
// element. Both the party and its address are mandatory, but a missing address is reported as a
// creation failure of the party.
QString Leitor::lerParte(int pInf, QStringView pGrupo, QStringView pEndereco, std::optional<TParteNFe> &pParte)
{
    const int g = x.filho(pInf, pGrupo);
    if (g == kNenhum)
        return naoContem(pGrupo);
    try {
        const int end = x.filho(g, pEndereco);
        if (end == kNenhum)
            throw FalhaGrupo{};
        TParteNFe p;
        p.CNPJ = texto(g, u"CNPJ");
        p.CPF = texto(g, u"CPF");
        p.RazaoSocial = texto(g, u"xNome");
        p.Logradouro = texto(end, u"xLgr");
        p.Numero = texto(end, u"nro");
        p.Complemento = texto(end, u"xCpl");
        p.Bairro = texto(end, u"xBairro");
        p.CodMunicipio = inteiro(end, u"cMun");
        p.UF = texto(end, u"UF");
        p.CEP = inteiro(end, u"CEP");
        p.CodPais = inteiro(end, u"cPais");
        p.Telefone = inteiroLongo(end, u"fone");
        p.IE = texto(g, u"IE");
        // The SUFRAMA registration is taken for the recipient only; for the issuer it stays empty.
        if (pGrupo == u"dest")
            p.SUFRAMA = texto(g, u"ISUF");
        pParte = std::move(p);
    } catch (const FalhaGrupo &) {
        return falhaCriacao(pGrupo);
    }
    return {};
}

// The place is optional, so an absent group is success and leaves pLocal as it came. There is no
// try block because only texts are read; cMun stays text here, unlike in lerParte.
QString Leitor::lerLocal(int pInf, QStringView pGrupo, std::optional<TLocalNFe> &pLocal)
{
    const int g = x.filho(pInf, pGrupo);
    if (g == kNenhum)
        return {};
    pLocal = TLocalNFe{texto(g, u"CNPJ"), texto(g, u"cMun"), texto(g, u"UF")};
    return {};
}

QString Leitor::lerProd(int pProd, TI_ProdServNFe &p)
{
    try {
        // The code is mandatory because the item and the product list both hang on it.
        const Texto codigo = texto(pProd, u"cProd");
        if (!codigo)
            throw FalhaGrupo{};
        // A code is new when neither the caller's set nor this document has it. The description is
        // required only then: an item of a known product may come without xProd. The entry is
        // added before the other fields are read, so it stays in mNovos even if the item fails
        // afterwards.
        if (!mProdutos.contains(*codigo) && !mNovosDoDocumento.contains(*codigo)) {
            const Texto descricao = texto(pProd, u"xProd");
            if (!descricao)
                throw FalhaGrupo{};
            mNovosDoDocumento.insert(*codigo);
            mNovos.push_back(ProdutoNovo{*codigo, *descricao});
        }
        p.I02_CodProdServ = codigo;
        p.I05_NCM = texto(pProd, u"NCM");
        p.I06_EXTIPI = texto(pProd, u"EXTIPI");
        p.I08_CFOP = inteiro(pProd, u"CFOP");
        p.I09_UnidComercial = texto(pProd, u"uCom");
        p.I10_QtdComercial = numero(pProd, u"qCom");
        p.I10a_ValorUnitComerc = numero(pProd, u"vUnCom");
        p.I11_ValorProdServ = numero(pProd, u"vProd");
        p.I17_ValorDesconto = numero(pProd, u"vDesc");
    } catch (const FalhaGrupo &) {
        return falhaCriacao(u"prod");
    }
    // Each import declaration is built locally with its additions and then moved into the item.
    QString erro = lista(pProd, u"DI", [&](int pDI) -> QString {
        TI18_DeclaracaoImportacao di;
        try {
            di.I19_NumDocImportacao = texto(pDI, u"nDI");
            di.I20_DataRegistroDI = data(pDI, u"dDI");
            di.I22_UFDesembaraco = texto(pDI, u"UFDesemb");
            di.I23_DataDesembaraco = data(pDI, u"dDesemb");
            di.I24_CodExportador = texto(pDI, u"cExportador");
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"DI");
        }
        // A declaration needs at least one addition; lista would accept none, hence the explicit
        // test.
        if (x.filho(pDI, u"adi") == kNenhum)
            return naoContem(u"adi");
        const QString erroAdi = lista(pDI, u"adi", [&](int pAdi) -> QString {
            try {
                di.I25_colecao.push_back(TI25_Adicao{inteiro(pAdi, u"nAdicao"), inteiro(pAdi, u"nSeqAdic"),
                                                     texto(pAdi, u"cFabricante"), numero(pAdi, u"vDescDI")});
            } catch (const FalhaGrupo &) {
                return falhaCriacao(u"adi");
            }
            return {};
        });
        // The declaration is stored even when an addition failed; the message still goes up and
        // ends the reading.
        p.I18_colecao.push_back(std::move(di));
        return erroAdi;
    });
    if (!erro.isEmpty())
        return erro;
    if (const int v = x.filho(pProd, u"veicProd"); v != kNenhum) {
        try {
            p.J_VeiculosNovos = TJ_VeiculosNovos{inteiro(v, u"tpOp"), texto(v, u"chassi")};
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"veicProd");
        }
    }
    // Medicine batches are optional and repeatable; the first batch that does not convert ends the
    // item with its message.
    erro = lista(pProd, u"med", [&](int pMed) -> QString {
        try {
            p.K_colecao.push_back(TK_MedicamentosMPFarmacia{texto(pMed, u"nLote"), numero(pMed, u"qLote"),
                                                            data(pMed, u"dFab"), data(pMed, u"dVal"),
                                                            numero(pMed, u"vPMC")});
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"med");
        }
        return {};
    });
    if (!erro.isEmpty())
        return erro;
    return lista(pProd, u"arma", [&](int pArma) -> QString {
        // Only texts are read, so this step cannot fail. The weapon type becomes an empty text
        // when absent, while the other three fields keep the absence.
        p.L_colecao.push_back(TL_Armamentos{texto(pArma, u"tpArma").value_or(QString()), texto(pArma, u"nSerie"),
                                            texto(pArma, u"nCano"), texto(pArma, u"descr")});
        return {};
    });
}

QString Leitor::lerImposto(int pImposto, TM_TributosProdServ &m)
{
    const int icms = x.filho(pImposto, u"ICMS");
    if (icms == kNenhum)
        return naoContem(u"ICMS");
    // The group inside ICMS has a different name for each tax situation (ICMS00, ICMS10 and so
    // on), so the first child is taken whatever its name. Fields that a given situation does not
    // carry come out without value.
    const int n = x.primeiroFilho(icms);
    if (n == kNenhum)
        return falhaCriacao(u"ICMS");
    try {
        // A Simples Nacional group carries CSOSN instead of CST, so its tax situation stays empty.
        m.N_ICMS_ICMSST = TN_ICMS_ICMSST{inteiro(n, u"orig"),         inteiro(n, u"CST"),
                                         numero(n, u"vBC"),           numero(n, u"pICMS"),
                                         numero(n, u"vICMS"),         numero(n, u"vBCST"),
                                         numero(n, u"pICMSST"),       numero(n, u"vICMSST")};
    } catch (const FalhaGrupo &) {
        return falhaCriacao(u"ICMS");
    }
    if (const int ipi = x.filho(pImposto, u"IPI"); ipi != kNenhum) {
        try {
            TO_IPI o;
            o.O06_CodEnquadramento = texto(ipi, u"cEnq");
            // The taxed form is tried first, then the untaxed one, which brings only its tax
            // situation. An IPI group with neither fails.
            if (const int trib = x.filho(ipi, u"IPITrib"); trib != kNenhum) {
                o.O09_CodSitucao = texto(trib, u"CST");
                o.O10_BaseCalcIPI = numero(trib, u"vBC");
                o.O11_AliquotaIPI = numero(trib, u"qUnid");
                o.O12_ValorUnidTribut = numero(trib, u"vUnid");
                o.O13_ValorIOF = numero(trib, u"pIPI");
                o.O14_ValorIPI = numero(trib, u"vIPI");
            } else if (const int nt = x.filho(ipi, u"IPINT"); nt != kNenhum) {
                o.O09_CodSitucao = texto(nt, u"CST");
            } else {
                throw FalhaGrupo{};
            }
            m.O_IPI = std::move(o);
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"IPI");
        }
    }
    // Optional, like IPI and ISSQN: absent leaves the member unset, while a present group with no
    // known children gives a member whose amounts are all without value.
    if (const int ii = x.filho(pImposto, u"II"); ii != kNenhum) {
        try {
            m.P_ImpostoImportacao = TP_ImpostoImportacao{numero(ii, u"vBC"), numero(ii, u"vDespAdu"),
                                                         numero(ii, u"vII"), numero(ii, u"vIOF")};
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"II");
        }
    }
    if (const int iss = x.filho(pImposto, u"ISSQN"); iss != kNenhum) {
        try {
            m.U_ISSQN = TU_ISSQN{numero(iss, u"vBC"), numero(iss, u"vAliq"), numero(iss, u"vISSQN"),
                                 inteiro(iss, u"cMunFG"), texto(iss, u"cSitTrib")};
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"ISSQN");
        }
    }
    return {};
}

QString Leitor::lerDet(int pDet, TH_DetalheProdServ &pItem)
{
    const int prod = x.filho(pDet, u"prod");
    if (prod == kNenhum)
        return naoContem(u"prod");
    // The member is created in place before it is read, so after a failure the item holds whatever
    // was filled up to that point.
    QString erro = lerProd(prod, pItem.I_ProdServNFe.emplace());
    if (!erro.isEmpty())
        return erro;
    const int imposto = x.filho(pDet, u"imposto");
    if (imposto == kNenhum)
        return naoContem(u"imposto");
    return lerImposto(imposto, pItem.M_TributosProdServ.emplace());
}

QString Leitor::lerTotal(int pInf, TA_ArquivoNFe &pDoc)
{
    const int total = x.filho(pInf, u"total");
    if (total == kNenhum)
        return naoContem(u"total");
    TW_TotaisICMS w;
    try {
        // ICMSTot is the mandatory part of the totals; its absence is reported under the name of
        // the outer group.
        const int t = x.filho(total, u"ICMSTot");
        if (t == kNenhum)
            throw FalhaGrupo{};
        w.W03_BaseCalcICMS = numero(t, u"vBC");
        w.W04_ValorICMS = numero(t, u"vICMS");
        w.W05_BaseCalcICMSST = numero(t, u"vBCST");
        w.W06_ValorICMSST = numero(t, u"vST");
        w.W07_ValorProdServ = numero(t, u"vProd");
        w.W08_ValorFrete = numero(t, u"vFrete");
        w.W09_ValorSeguro = numero(t, u"vSeg");
        w.W10_ValorDesconto = numero(t, u"vDesc");
        w.W12_ValorIPI = numero(t, u"vIPI");
        w.W13_ValorPIS = numero(t, u"vPIS");
        w.W14_ValorCOFINS = numero(t, u"vCOFINS");
        w.W15_OutrasDespesas = numero(t, u"vOutro");
        w.W16_ValorNFe = numero(t, u"vNF");
    } catch (const FalhaGrupo &) {
        return falhaCriacao(u"total");
    }
    QString erro;
    // The error is kept rather than returned, so that the ICMS totals already read still reach
    // pDoc below.
    if (const int iss = x.filho(total, u"ISSQNtot"); iss != kNenhum) {
        try {
            w.W17_ISSQN = TW17_ISSQN{numero(iss, u"vServ"), numero(iss, u"vBC"), numero(iss, u"vISS"),
                                     numero(iss, u"vPIS"), numero(iss, u"vCOFINS")};
        } catch (const FalhaGrupo &) {
            erro = falhaCriacao(u"ISSQNtot");
        }
    }
    // Skipped once ISSQNtot has failed, which keeps the first message from being replaced by a
    // later one.
    if (const int ret = x.filho(total, u"retTrib"); erro.isEmpty() && ret != kNenhum) {
        try {
            w.W23_RetencoesTrib =
                TW23_RetencoesTrib{numero(ret, u"vRetPIS"), numero(ret, u"vRetCOFINS"), numero(ret, u"vRetCSLL"),
                                   numero(ret, u"vBCIRRF"), numero(ret, u"vIRRF"),      numero(ret, u"vBCRetPrev"),
                                   numero(ret, u"vRetPrev")};
        } catch (const FalhaGrupo &) {
            erro = falhaCriacao(u"retTrib");
        }
    }
    // Reached with or without an error from the two optional groups, but not when ICMSTot itself
    // failed.
    pDoc.W_TotaisICMS = std::move(w);
    return erro;
}

QString Leitor::lerTransp(int pInf, TA_ArquivoNFe &pDoc)
{
    const int tr = x.filho(pInf, u"transp");
    if (tr == kNenhum)
        return naoContem(u"transp");
    // A reference into pDoc, filled piece by piece; on failure the parts read so far remain there.
    TX_InfoTransporteNfe &t = pDoc.X_InfoTransporteNfe.emplace();
    try {
        t.X02_ModalidadeFrete = inteiro(tr, u"modFrete");
    } catch (const FalhaGrupo &) {
        return falhaCriacao(u"transp");
    }
    if (const int g = x.filho(tr, u"transporta"); g != kNenhum)
        t.X03_Transportador = TX03_Transportador{texto(g, u"CNPJ")};
    if (const int g = x.filho(tr, u"retTransp"); g != kNenhum) {
        try {
            t.X11_RetencaoICMSTransp = TX11_RetencaoICMSTransp{inteiro(g, u"cMunFG")};
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"retTransp");
        }
    }
    if (const int g = x.filho(tr, u"veicTransp"); g != kNenhum)
        t.X18_Veiculo = TX18_Veiculo{texto(g, u"placa"), texto(g, u"RNTC")};
    // The result is dropped because this lambda reads one text and has no failure to report.
    lista(tr, u"reboque", [&](int g) -> QString {
        t.X22_colecao.push_back(TX22_Reboque{texto(g, u"placa")});
        return {};
    });
    return lista(tr, u"vol", [&](int g) -> QString {
        try {
            t.X26_colecao.push_back(TX26_Volume{inteiro(g, u"qVol"), texto(g, u"esp"), texto(g, u"marca"),
                                                texto(g, u"nVol"), numero(g, u"pesoL"), numero(g, u"pesoB")});
        } catch (const FalhaGrupo &) {
            return falhaCriacao(u"vol");
        }
        return {};
    });
}

QString Leitor::ler(TA_ArquivoNFe &pDoc)
{
    // The path starts below the root element, so the note is expected inside an envelope such as
    // nfeProc; a file whose root is NFe itself ends here as lacking infNFe.
    const int inf = x.caminho(x.raiz(), u"NFe/infNFe");
    if (inf == kNenhum)
        return naoContem(u"infNFe");
    QString versao;
    // A missing version attribute is not reported; the text then stays empty and lerIde takes the
    // newer date names.
    x.atributo(inf, u"versao", versao);
    QString erro = lerIde(inf, versao, pDoc);
    // From here on each step runs only while erro is empty, so the message returned is that of the
    // earliest failing group.
    if (erro.isEmpty())
        erro = lerParte(inf, u"emit", u"enderEmit", pDoc.C_Emitente);
    if (erro.isEmpty())
        erro = lerParte(inf, u"dest", u"enderDest", pDoc.E_Destinatario);
    if (erro.isEmpty())
        erro = lerLocal(inf, u"retirada", pDoc.F_IdLocalRetirada);
    if (erro.isEmpty())
        erro = lerLocal(inf, u"entrega", pDoc.G_IdLocalEntrega);
    if (!erro.isEmpty())
        return erro;
    // Checked apart from the loop, which would otherwise let a note without items through.
    int det = x.filho(inf, u"det");
    if (det == kNenhum)
        return naoContem(u"det");
    for (; det != kNenhum && x.nome(det) == u"det"; det = x.proximoIrmao(det)) {
        // The reference is used only within this pass, before the next emplace_back can move the
        // elements.
        TH_DetalheProdServ &item = pDoc.H_colecao.emplace_back();
        // The result is not tested: an item without nItem is still read and kept.
        x.atributo(det, u"nItem", item.H02_NumItem);
        erro = lerDet(det, item);
        if (!erro.isEmpty())
            return erro;
    }
    erro = lerTotal(inf, pDoc);
    if (erro.isEmpty())
        erro = lerTransp(inf, pDoc);
    return erro;
}

// Merges absent and empty into one empty text, which suits plain comparison; Leitor::texto keeps
// them apart.
QString textoOuVazio(const ArvoreXml &pXml, int pNo, QStringView pNome)
{
    const int f = pXml.filho(pNo, pNome);
    return f == kNenhum ? QString() : pXml.texto(f).toString();
}

} // namespace

// True only for a procEventoNFe root whose event type is 110111. Any other event gives false, and
// verificaAceitacao then answers kMsgMidiaInvalida if the root has no NFe child.
bool eEventoCancelamento(const ArvoreXml &pXml)
{
    const int raiz = pXml.raiz();
    if (raiz == kNenhum || pXml.nome(raiz) != u"procEventoNFe")
        return false;
    const int tipo = pXml.caminho(raiz, u"evento/infEvento/tpEvento");
    return tipo != kNenhum && pXml.texto(tipo).trimmed() == u"110111";
}

// An empty answer means accepted. The cancellation test comes first because such a file has its
// own message and would otherwise be reported as invalid media.
QString verificaAceitacao(const ArvoreXml &pXml, const IdentificacaoContribuinte &pContribuinte)
{
    if (eEventoCancelamento(pXml))
        return kMsgCancelamento;
    const int raiz = pXml.raiz();
    const int nfe = pXml.filho(raiz, u"NFe");
    if (nfe == kNenhum)
        return kMsgMidiaInvalida;
    const int tpNF = pXml.caminho(nfe, u"infNFe/ide/tpNF");
    if (tpNF == kNenhum)
        return kMsgFalhaCriacao;
    // "0" marks an entry, where the taxpayer must be the recipient; any other value is treated as
    // an exit, where the taxpayer must be the issuer.
    const bool entrada = pXml.texto(tpNF) == u"0";
    const int parte = pXml.filho(pXml.filho(nfe, u"infNFe"), entrada ? u"dest" : u"emit");
    if (parte == kNenhum)
        return kMsgFalhaCriacao;
    const QString cnpj = textoOuVazio(pXml, parte, u"CNPJ");
    const QString cpf = textoOuVazio(pXml, parte, u"CPF");
    const QString ie = textoOuVazio(pXml, parte, u"IE");
    // One matching register is enough. The isEmpty tests matter: a taxpayer without CPF would
    // otherwise match every party that has no CPF, since both texts are empty.
    const bool mesmoCadastro = (!pContribuinte.CNPJ.isEmpty() && cnpj == pContribuinte.CNPJ)
                               || (!pContribuinte.CPF.isEmpty() && cpf == pContribuinte.CPF);
    // The state registration must match as well, as exact text, which separates establishments
    // sharing a register. Two empty registrations count as equal.
    if (mesmoCadastro && ie == pContribuinte.IE)
        return {};
    return entrada ? kMsgEntradaNaoDestinatario : kMsgSaidaNaoEmitente;
}

// Returns an empty text on success. With a message, pDoc may be partly filled and is not to be
// used as a complete note. New products are appended to pNovos, which is not emptied here; a
// caller reading several documents must add them to pProdutos between calls, or a code found in
// two documents is listed twice.
QString lerArquivoNFe(const ArvoreXml &pXml, TA_ArquivoNFe &pDoc, const QSet<QString> &pProdutos,
                      std::vector<ProdutoNovo> &pNovos)
{
    // Clears what an earlier reading left, since the item collection is appended to and absent
    // optional groups are not reset one by one.
    pDoc.Clear();
    Leitor leitor(pXml, pProdutos, pNovos);
    return leitor.ler(pDoc);
}

} // namespace tavir::documents
