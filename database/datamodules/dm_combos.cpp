/*
 * Builds in-memory lists for combo boxes, each with a data source, and a catalogue of lookup
 * definitions saying which list, key and columns an editor uses. The constructor creates the
 * structure and fills the stored lists; DataModuleCreate then loads the rest from the reference
 * tables and the database. The routing table drives creation, definitions and loading alike, so
 * the three stay in step. Screens share the lists, and programmed filters hide rows by admitting
 * chosen row ids. Code that needs another row while a filter is on searches the stored records or
 * takes a private copy.
 */
#include "database/datamodules/dm_combos.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos_p.h"
#include "database/datamodules/trabalho_sql.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/tabela_referencia.h"
#include "platform/dataset/record_p.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>

namespace tavir {

namespace {

using combos_internal::TIdCodigo;

// A size of 0 means no length limit, and adiciona then stores text without cutting it.
TFieldDef def(const char *pNome, TFieldType pTipo, int pTamanho = 0)
{
    TFieldDef d;
    d.Name = QLatin1String(pNome);
    d.DataType = pTipo;
    d.Size = pTamanho;
    return d;
}

TFieldDef texto(const char *pNome, int pTamanho) { return def(pNome, TFieldType::ftString, pTamanho); }
TFieldDef inteiro(const char *pNome) { return def(pNome, TFieldType::ftInteger); }

// How a reference table's items become rows.
enum class TCarga {
    textoCodigo,    // CODIGOALFA, DESCRICAO (and CODIGOALFAMASK when the list has it)
    textoParentese, // text code, COMPLEMENTO the description's first "(...)"
    numero,         // CODIGONUMERICO, DESCRICAO
    nopISS,         // text code, then NOP_CODIGODESCRICAO
    naturezaICMS,   // entries, exits and all three lists
    municipio,      // CODMUNICIPIO, DESCRICAO, UF
    cfop,           // the five CFOP lists
};

// The order in listas matters: for naturezaICMS and cfop, carregaTabela gives the first list a
// role of its own. An initializer_list does not own its names, which works here because the table
// is static; a TRota must not be built from a shorter-lived list.
struct TRota
{
    const char *tabela;
    TCarga carga;
    std::initializer_list<const char *> listas;
};

// Each reference table and the lists it feeds, in the order the names are compared.
const TRota kRotas[] = {
    {"DV_UF", TCarga::textoCodigo, {"mdtUF", "mdtUF1"}},
    {"DV_PAISES", TCarga::numero, {"mdtPais"}},
    {"DV_FINALIDADE_ARQUIVO", TCarga::numero, {"mdtFinalidade"}},
    {"DV_CONTEUDO_ARQUIVO_TEXTO", TCarga::numero, {"mdtConteudoArquivo"}},
    {"DV_DOCUMENTOS_FISCAIS_ICMS", TCarga::textoParentese, {"mdtEspeciesDocumentosFiscaisIcms"}},
    {"DV_SITUACAO_DOCUMENTO_LANCAMENTO", TCarga::numero, {"mdtSituacaoDocumento"}},
    {"DV_ATIVIDADE_SIMPLES_NACIONAL", TCarga::textoCodigo, {"mdtListaAtividadesSimplesNacional"}},
    {"DV_SERVICOS", TCarga::numero, {"mdtCodigoServico"}},
    {"DV_GENERO_ITEM_MERCADORIA_SERVICO", TCarga::numero, {"mdtGeneroItemMercadoriaServico"}},
    {"DV_SPED_ECD_RELACIONAMENTO", TCarga::numero, {"mdtCodigoRelacionamento"}},
    {"DV_CODIGO_TRIBUTACAO_ISS", TCarga::numero, {"mdtCodigoTributacaoISSCTISS"}},
    {"DV_CLASSE_PRESTACAO_ISS", TCarga::nopISS, {"mdtNOPISS"}},
    {"DV_CODIGOS_RECEITA_IPI", TCarga::numero, {"mdtReceitaIPI"}},
    {"DV_COMBUSTIVEIS_SOLVENTES", TCarga::textoCodigo, {"mdtCombustiveisSolventes"}},
    {"DV_SPED_ECD_INST_RESP_ADM_CADASTRO", TCarga::textoCodigo, {"mdtInstituicaoResponsavel"}},
    {"DV_SPED_ECD_QUALIFICACAO_ASSINANTES", TCarga::numero, {"mdtDescricao_Funcao"}},
    {"DV_CST_ORIGEM_MERCADORIA_SERVICO", TCarga::textoCodigo, {"mdtCSTICMS"}},
    {"DV_AJUSTES_APURACAO_ICMS", TCarga::numero, {"mdtAjusteApuracaoICMS"}},
    {"DV_AJUSTES_OBRIGACOES_ICMS_RECOLHER", TCarga::numero, {"mdtObrigacaoRecolher"}},
    {"DV_TIPO_CONSUMIDOR_SERVICO_COMUNICACAO", TCarga::numero, {"mdtTipoConsumidor"}},
    {"DV_CLASSIFICACAO_ITENS_ENERGIA_ELETRICA_SERVICO_COMUNICACAO", TCarga::numero, {"mdtClassificacaoItem"}},
    {"DV_DOCUMENTOS_FISCAIS_ISS", TCarga::textoCodigo, {"mdtDocumentosFiscaisISS"}},
    {"DV_AJUSTES_OBRIGACOES_ISS_RECOLHER", TCarga::numero, {"mdtAjustesObrigacoesISSRecolher"}},
    {"DV_BENEFICIOS_FISCAIS_ICMS", TCarga::textoCodigo, {"mdtBeneficiosFiscaisICMS"}},
    {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", TCarga::naturezaICMS,
     {"mdtNOPICMSCFOPEntradas", "mdtNOPICMSCFOPSaidas", "mdtNOPICMSCFOPall"}},
    {"DV_AJUSTES_APURACAO_IPI", TCarga::numero, {"mdtInd_AjusteApuracaoIPI"}},
    {"DV_CONSOLIDACAO_CLASSE_CONSUMO_AGUA_CANALIZADA", TCarga::numero, {"mdtClasseConsumoAguaCanalisada"}},
    {"DV_CONSOLIDACAO_CLASSE_CONSUMO_ENERGIA_ELETRICA", TCarga::numero, {"mdtClasseConsumoEnergiaEletrica"}},
    {"DV_CONSOLIDACAO_CLASSE_CONSUMO_GAS_CANALIZADO", TCarga::numero, {"mdtClasseConsumoGasCanalisado"}},
    {"DV_CONSOLIDACAO_CLASSE_CONSUMO_SERVICO_COMUNICACAO", TCarga::numero, {"mdtClasseConsumoServicoComunicacao"}},
    {"DV_CODIGO_RECEITA", TCarga::textoCodigo, {"mdtDVCodigoReceita"}},
    {"DV_NCM", TCarga::textoCodigo, {"mdtNCM"}},
    {"DV_MUNICIPIOS", TCarga::municipio, {"mdtMunicipio", "mdtMunicipio1"}},
    {"DV_CFOP", TCarga::cfop,
     {"mdtCFOP", "mdtCODIGOS_CFOP", "mdtCFOP_BP", "mdtCFOP_Prepoderante", "mdtCFOP_Prepoderante_ReducaoZdeECF"}},
};

// Exact, case-sensitive match that returns a pointer into the static table, or null for a table
// with no route.
const TRota *rota(const QString &pTabela)
{
    for (const TRota &r : kRotas)
        if (pTabela == QLatin1String(r.tabela))
            return &r;
    return nullptr;
}

// The model code of each of the 27 positions of a CFOP complement.
const char *const kModelos[27] = {"01", "55", "04", "02", "02", "2D", "06", "28", "29", "21", "22", "2E", "13", "14",
                                  "15", "16", "18", "30", "31", "07", "08", "09", "10", "11", "26", "27", "57"};

// "0101" becomes 101, so callers that need the leading zero keep the original text as well. Blank
// text or text with a dot throws, which ends the load with the table's name in the message.
int paraInteiro(const QString &pCodigo, const QString &pTabela)
{
    bool ok = false;
    const int v = pCodigo.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido (tabela %2).").arg(pCodigo, pTabela));
    return v;
}

} // namespace

// --- TMemData ---------------------------------------------------------------------------------

TMemData::TMemData(const QString &pNome) : TClientDataSet(pNome)
{
    // Without a programmed filter, Accept is left as it came, so a plain text filter still
    // decides. With one, a row passes only if its RecId was admitted; an empty set therefore hides
    // all rows rather than showing them.
    OnFilterRecord = [this](TDataSet &, bool &Accept) {
        if (m_programado)
            Accept = m_admitidos.contains(m_recId ? int(m_recId->AsInteger()) : 0);
    };
}

// Filtered is switched off for the dataset as a whole, so a text filter stops acting too, although
// its text is not erased here.
void TMemData::LimparFiltroProgramado()
{
    m_admitidos.clear();
    m_programado = false;
    setFiltered(false);
}

void TMemData::setProgramado(bool pValor) { m_programado = pValor; }

// Ids start at 1, so 0 can stand for no current row.
int TMemData::RecIdCorrente() const { return (m_recId && !IsEmpty()) ? m_recId->AsInteger() : 0; }

// Searches the stored records instead of the visible rows, so it finds rows a filter hides and
// does not move the cursor. The fields must all match, trimmed and without regard to case: " e10 "
// finds "E10". A closed list, lists of different length or an unknown field give null; two empty
// lists match the first record. The record still belongs to the dataset, so the pointer must not
// be kept across changes to it.
const dataset_internal::Record *TMemData::linhaSemFiltro(const QStringList &pCampos, const QStringList &pValores) const
{
    if (!Active() || pCampos.size() != pValores.size())
        return nullptr;
    std::vector<std::pair<int, QString>> procura;
    for (qsizetype i = 0; i < pCampos.size(); ++i) {
        const TField *f = FindField(pCampos[i]);
        if (!f)
            return nullptr;
        procura.emplace_back(f->Index(), pValores[i].trimmed());
    }
    for (const auto &r : records()) {
        bool igual = true;
        for (const auto &[campo, valor] : procura)
            igual = igual && r->values[size_t(campo)].toText().trimmed().compare(valor, Qt::CaseInsensitive) == 0;
        if (igual)
            return r.get();
    }
    return nullptr;
}

bool TMemData::ContemSemFiltro(const QStringList &pCampos, const QStringList &pValores) const
{
    return linhaSemFiltro(pCampos, pValores) != nullptr;
}

// An empty result has several causes: unknown column, no such key, or a row whose text is blank.
QString TMemData::TextoSemFiltro(const QString &pCampoChave, const QString &pChave, const QString &pCampoTexto) const
{
    const TField *t = FindField(pCampoTexto);
    const dataset_internal::Record *r = t ? linhaSemFiltro({pCampoChave}, {pChave}) : nullptr;
    return r ? r->values[size_t(t->Index())].toText().trimmed() : QString();
}

// Compares trimmed text but, unlike linhaSemFiltro, with regard to case. No value returned means
// that no row was found; a row found with a null column still returns that null.
std::optional<FbValue> TMemData::ProcuraSemFiltro(const QString &pCampo, const QString &pValor, const QString &pRetorno) const
{
    const TField *campo = Active() ? FindField(pCampo) : nullptr;
    const TField *retorno = campo ? FindField(pRetorno) : nullptr;
    if (!retorno)
        return std::nullopt;
    const QString valor = pValor.trimmed();
    for (const auto &r : records())
        if (r->values[size_t(campo->Index())].toText().trimmed() == valor)
            return r->values[size_t(retorno->Index())];
    return std::nullopt;
}

// Only the positions of the two fields are used, so both must belong to this dataset. Hidden rows
// and duplicates are included, in storage order.
std::vector<std::pair<FbValue, FbValue>> TMemData::ParesSemFiltro(const TField &pCampo, const TField &pOutro) const
{
    std::vector<std::pair<FbValue, FbValue>> out;
    if (!Active())
        return out;
    out.reserve(records().size());
    for (const auto &r : records())
        out.emplace_back(r->values[size_t(pCampo.Index())], r->values[size_t(pOutro.Index())]);
    return out;
}

// An open list is left alone with its rows, which lets several loaders call this freely. RecId is
// added once, after the declared columns, so Fields(0) and the following positions keep their
// meaning. Further columns must be added before this call, since it creates the dataset.
void TMemData::abre()
{
    if (Active())
        return;
    if (!m_recId) {
        TFieldDef d;
        d.Name = QStringLiteral("RecId");
        d.DataType = TFieldType::ftInteger;
        m_recId = &addField(d);
        m_recId->setVisible(false);
    }
    CreateDataSet();
}

void TMemData::adiciona(std::initializer_list<std::pair<TField *, FbValue>> pValores)
{
    Append();
    for (const auto &[campo, valor] : pValores) {
        // Text longer than the column is cut instead of refused: a description of 200 characters
        // in a column of 150 keeps the first 150. Duplicates are not checked.
        if (campo->DataType() == TFieldType::ftString && valor.type() == FbValue::Type::Text && campo->Size() > 0) {
            const QString t = valor.toText();
            campo->setValue(t.size() > campo->Size() ? FbValue(t.left(campo->Size())) : valor);
        } else {
            campo->setValue(valor);
        }
    }
    Post();
}

void TMemData::initNewRecord()
{
    TClientDataSet::initNewRecord();
    // Gives the new row the next id. Programmed filters refer to rows by this number, which is not
    // given out twice while the list stays open.
    if (m_recId)
        m_recId->setAsInteger(++m_proximo);
}

void TMemData::doClose()
{
    TClientDataSet::doClose();
    // Numbering starts again at 1 after a close, so ids admitted earlier would point at other
    // rows. That is why the set and the flag are dropped together with the counter.
    m_proximo = 0;
    m_admitidos.clear();
    m_programado = false;
}

// --- TDMCombos --------------------------------------------------------------------------------

TDMCombos::TDMCombos(TDM *pDM)
    : m_dm(pDM), m_produtos(std::make_unique<TTrioDataSet>(QStringLiteral("Produtos"))),
      m_descProd(std::make_unique<TTrioDataSet>(QStringLiteral("DescProd"))),
      m_codANP(std::make_unique<TTrioDataSet>(QStringLiteral("CodANPProd")))
{
    // The lists come first because criaDefinicoes reads the key name from the first field of lists
    // that must already exist.
    criaListas();
    criaDefinicoes();
    // The description with the code is computed by the query: the lists show it as a column.
    m_descProd->cds.setName(QStringLiteral("mdtDescProd"));
    // coalesce keeps a missing part from turning the whole text into null: an item "A1" with no
    // description shows as " | A1".
    const std::pair<TTrioDataSet *, const char *> produtos[] = {
        {m_produtos.get(), "select p.*, cast(coalesce(p.T112_DESCR_ITEM, '') || ' | ' || coalesce(p.T112_COD_ITEM, '') as varchar(255)) "
                           "as \"Descricao\" from t112_produto p where p.T000_movimento = :MOVIMENTO"},
        {m_descProd.get(), "select T000_MOVIMENTO, T112_COD_ITEM, T112_DESCR_ITEM, cast(coalesce(T112_DESCR_ITEM, '') || ' | ' || "
                           "coalesce(T112_COD_ITEM, '') as varchar(255)) as \"Descricao\" from t112_produto where T000_movimento = :MOVIMENTO"},
        {m_codANP.get(), "select T112_COD_ITEM, T112_COD_ITEM_ANP  from t112_produto where T000_MOVIMENTO = :MOVIMENTO"}};
    for (const auto &[t, sql] : produtos) {
        // The module can also be built without a main data module; the product queries then have
        // no connection, and the other lists are created as usual.
        if (m_dm)
            t->sqlds.setSQLConnection(&m_dm->sqlCon);
        t->dsp.setDataSet(&t->sqlds);
        // Lets the command text set on the client dataset travel through the provider to the SQL
        // dataset.
        t->dsp.Options = poAllowCommandText;
        t->cds.setProvider(&t->dsp);
        t->cds.setCommandText(QString::fromUtf8(sql));
        // The period is bound at each opening and not here, so closing and reopening is enough to
        // move to another period.
        t->cds.BeforeOpen = [this](TDataSet &d) { cdsProdutosBeforeOpen(d); };
    }
    // The main module receives plain pointers to lists owned here; the destructor takes them back.
    if (m_dm) {
        m_dm->mdtCFOP = Lista(QStringLiteral("mdtCFOP"));
        m_dm->mdtNCM = Lista(QStringLiteral("mdtNCM"));
    }
}

TDMCombos::~TDMCombos()
{
    for (TTrioDataSet *t : {m_produtos.get(), m_descProd.get(), m_codANP.get()}) {
        // The handler captures this, so it is removed before the datasets are closed and torn
        // down.
        t->cds.BeforeOpen = nullptr;
        t->cds.Close();
        t->sqlds.Close();
    }
    // Cleared only if the pointer still refers to this object's list, so that pointers set
    // meanwhile by another instance are kept. The main module must still exist at this point.
    if (m_dm && m_dm->mdtCFOP == Lista(QStringLiteral("mdtCFOP")))
        m_dm->mdtCFOP = nullptr;
    if (m_dm && m_dm->mdtNCM == Lista(QStringLiteral("mdtNCM")))
        m_dm->mdtNCM = nullptr;
}

TClientDataSet &TDMCombos::cdsProdutos() const { return m_produtos->cds; }
TClientDataSet &TDMCombos::mdtDescProd() const { return m_descProd->cds; }
TClientDataSet &TDMCombos::cdsCodANPProd() const { return m_codANP->cds; }

void TDMCombos::cdsProdutosBeforeOpen(TDataSet &DataSet)
{
    // With no main module the parameter becomes 0.
    if (auto *c = dynamic_cast<TClientDataSet *>(&DataSet))
        c->ParamByName(QStringLiteral("MOVIMENTO")).setValue(FbValue(m_dm ? m_dm->MovimentoAberto() : 0));
}

void TDMCombos::atualizaComboProduto()
{
    if (!m_dm)
        return;
    // Both layers are closed so that the query runs again with the current period. The other two
    // product datasets are not reloaded here.
    cdsProdutos().Close();
    m_produtos->sqlds.Close();
    cdsProdutos().Open();
}

// Creates a closed list, so the caller can still add columns before abre. The name needs a prefix
// of three characters, which is replaced for the source: "mdtUF" gets "dtsUF". The maps hold plain
// pointers; the objects live in the two vectors of unique_ptr, so their addresses stay fixed as
// the vectors grow.
TMemData &TDMCombos::cria(const QString &pNome, std::initializer_list<TFieldDef> pCampos)
{
    auto lista = std::make_unique<TMemData>(pNome);
    for (const TFieldDef &d : pCampos)
        lista->addField(d);
    TMemData &ref = *lista;
    m_porNome.insert(pNome, &ref);
    auto fonte = std::make_unique<TDataSource>(&ref);
    fonte->Name = QStringLiteral("dts") + pNome.mid(3);
    m_fontePorNome.insert(fonte->Name, fonte.get());
    m_fontes.push_back(std::move(fonte));
    m_listas.push_back(std::move(lista));
    return ref;
}

// Lists from the reference tables and the database get only their columns here and are opened
// later. The column order is a contract, because the loaders fill most of them by position.
void TDMCombos::criaListas()
{
    using T = TFieldType;
    // Stored lists: filled here, open from the start.
    for (const combos_internal::TListaArmazenada &a : combos_internal::listasArmazenadas()) {
        const QString nome = QString::fromUtf16(a.nome);
        const QString chave = QString::fromUtf16(a.chave);
        const bool cst = nome == QLatin1String("mdtCST");
        TMemData &l = a.inteiro ? cria(nome, {def(chave.toLatin1().constData(), T::ftInteger), texto("DESCRICAO", 255)})
                                : cria(nome, {def(chave.toLatin1().constData(), T::ftString, cst ? 4 : 20),
                                              texto("DESCRICAO", 255)});
        // The optional columns are added before abre creates the dataset. The field pointers taken
        // below are null for lists without them, which is what the loop tests.
        if (a.idCodigo != TIdCodigo::none)
            l.addField(texto("idCodigo", 10));
        if (cst)
            l.addField(texto("CODDESCRICAO", 270));
        l.abre();
        l.DisableControls();
        TField *fc = &l.FieldByName(chave);
        TField *fd = &l.FieldByName(QStringLiteral("DESCRICAO"));
        TField *fi = l.FindField(QStringLiteral("idCodigo"));
        TField *fcd = l.FindField(QStringLiteral("CODDESCRICAO"));
        for (size_t i = 0; i < a.quantidade; ++i) {
            const QString c = QString::fromUtf16(a.linhas[i].codigo);
            const QString d = QString::fromUtf16(a.linhas[i].descricao);
            l.Append();
            if (a.inteiro)
                fc->setAsInteger(c.toInt());
            else
                fc->setAsString(c);
            fd->setAsString(d);
            // Depending on the list, idCodigo is the code as a plain number or the row's position
            // counted from 0. A code "07" in the first row gives "7" in one case and "0" in the
            // other.
            if (fi)
                fi->setAsString(a.idCodigo == TIdCodigo::valor ? QString::number(c.toInt()) : QString::number(i));
            // The hyphen follows the code directly, so code "00" gives "00- " and then the
            // description.
            if (fcd)
                fcd->setAsString(c + QStringLiteral("- ") + d);
            l.Post();
        }
        l.First();
        l.EnableControls();
    }

    // Lists fed by the reference tables.
    const auto numero = [this](const char *n) { cria(QLatin1String(n), {inteiro("CODIGONUMERICO"), texto("DESCRICAO", 150)}); };
    const auto alfa = [this](const char *n) { cria(QLatin1String(n), {texto("CODIGOALFA", 20), texto("DESCRICAO", 150)}); };
    for (const TRota &r : kRotas) {
        for (const char *n : r.listas) {
            switch (r.carga) {
            case TCarga::numero: numero(n); break;
            case TCarga::textoCodigo:
                // This list has a narrow code column of 4 and a mask column of 5, the three
                // digits, hyphen and last digit that carregaTabela puts together.
                if (QLatin1String(n) == QLatin1String("mdtDVCodigoReceita"))
                    cria(QLatin1String(n), {texto("CODIGOALFA", 4), texto("DESCRICAO", 200), texto("CODIGOALFAMASK", 5)});
                else
                    alfa(n);
                break;
            case TCarga::textoParentese:
                cria(QLatin1String(n), {texto("CODIGOALFA", 20), texto("DESCRICAO", 150), texto("COMPLEMENTO", 150)});
                break;
            // The two kinds share one layout, but CLASSE is filled only by the naturezaICMS load.
            case TCarga::nopISS:
            case TCarga::naturezaICMS:
                cria(QLatin1String(n), {texto("CODIGOALFA", 20), texto("DESCRICAO", 150), texto("NOP_CODIGODESCRICAO", 150),
                                        texto("CLASSE", 50)});
                break;
            case TCarga::municipio:
                cria(QLatin1String(n), {inteiro("CODMUNICIPIO"), texto("DESCRICAO", 30), texto("UF", 2)});
                break;
            case TCarga::cfop:
                // carregaTabela writes these six columns by index, so a change of order here must
                // be made there too. Only mdtCFOP receives all six; the other CFOP lists leave
                // some empty.
                cria(QLatin1String(n), {inteiro("CFOP"), texto("DESCRICAO", 255), texto("CODIGO_DESCRICAO", 110),
                                        texto("COP", 10), texto("COMPLEMENTO", 110), texto("CODDESCRICAO", 270)});
                break;
            }
        }
    }
    cria(QStringLiteral("mdtTipoConsumidorPorTipoConsumo"), {inteiro("CODIGONUMERICO"), texto("DESCRICAO", 150), texto("TIPO", 60)});
    cria(QStringLiteral("mdtNCM_TIPO"), {inteiro("CODIGONUMERICO"), texto("DESCRICAO", 150), texto("TIPO", 60)});
    numero("mdtCodigoTributacaoIPICST_IPI");
    cria(QStringLiteral("mdtInd_ApuracaoParcial_sem_filtro"), {inteiro("CODIGO"), texto("DESCRICAO", 50)});

    // Lists fed by the database.
    for (const char *n : {"mdtNomeContribuinte", "mdtCNPJ_Contribuinte", "mdtIE_Contribuinte"})
        cria(QLatin1String(n), {inteiro("CODIGONUMERICO"), texto("DESCRICAO", 150)});
    cria(QStringLiteral("mdtParticipante"), {texto("CODIGOALFA", 40), texto("DESCRICAO", 60), texto("nome", 100),
                                             texto("cnpj", 20), texto("ie", 20), texto("im", 20), texto("uf", 2)});
    // Lists the forms of other screens fill.
    for (const char *n : {"mdtObrigatoriedade", "mdtObrigatoriedadesCompleta"})
        cria(QLatin1String(n), {texto("codigo", 1), texto("descricao", 100), texto("sigla", 100)});
}

// Inserting under an existing name replaces the earlier entry, and the order below relies on it.
// The loops give each list a plain definition with just the description; the explicit ones after
// them override some. LookUpMunicipio, for instance, starts with DESCRICAO alone and ends with
// DESCRICAO and UF.
void TDMCombos::criaDefinicoes()
{
    const auto define = [this](const QString &pNome, const QString &pLista, const QString &pChave, QStringList pColunas,
                               const QString &pExibido) {
        m_definicoes.insert(pNome, TDefinicaoLookup{pNome, pLista, pChave, std::move(pColunas), pExibido});
    };
    const QString d = QStringLiteral("DESCRICAO");
    for (const combos_internal::TListaArmazenada &a : combos_internal::listasArmazenadas())
        for (const char16_t *e : a.editores)
            define(QString::fromUtf16(e), QString::fromUtf16(a.nome), QString::fromUtf16(a.chave), {d}, d);
    for (const TRota &r : kRotas)
        for (const char *n : r.listas) {
            const QString lista = QLatin1String(n);
            // Not tested for null, because criaListas has created each list named in kRotas. The
            // first column serves as the key, and "mdtUF" gives the name "LookUpUF".
            TMemData *l = Lista(lista);
            define(QStringLiteral("LookUp") + lista.mid(3), lista, l->Fields(0).FieldName(), {d}, d);
        }
    const QStringList nop{QStringLiteral("CODIGOALFA"), d, QStringLiteral("NOP_CODIGODESCRICAO")};
    const QStringList cfop{QStringLiteral("CFOP"), d};
    define(QStringLiteral("LookUpMunicipio"), QStringLiteral("mdtMunicipio"), QStringLiteral("CODMUNICIPIO"), {d, QStringLiteral("UF")}, d);
    define(QStringLiteral("LookUpMunicipio1"), QStringLiteral("mdtMunicipio1"), QStringLiteral("CODMUNICIPIO"), {d, QStringLiteral("UF")}, d);
    define(QStringLiteral("LookUpModeloDocumentosFiscaisIcms"), QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"),
           QStringLiteral("CODIGOALFA"), {QStringLiteral("CODIGOALFA"), d}, d);
    define(QStringLiteral("LookUpNOPISS"), QStringLiteral("mdtNOPISS"), QStringLiteral("CODIGOALFA"), nop, nop.last());
    define(QStringLiteral("LookUpNOPICMSCFOPEntradas"), QStringLiteral("mdtNOPICMSCFOPEntradas"), QStringLiteral("CODIGOALFA"), nop, nop.last());
    define(QStringLiteral("LookUpNOPICMSCFOPSaidas"), QStringLiteral("mdtNOPICMSCFOPSaidas"), QStringLiteral("CODIGOALFA"), nop, nop.last());
    define(QStringLiteral("LookUpParticipante"), QStringLiteral("mdtParticipante"), QStringLiteral("CODIGOALFA"),
           {d, QStringLiteral("nome"), QStringLiteral("cnpj"), QStringLiteral("ie"), QStringLiteral("im")}, d);
    define(QStringLiteral("LookUpInd_NaturezaLancamento"), QStringLiteral("mdtInd_NaturezaLancamento"), QStringLiteral("CODIGO"),
           {QStringLiteral("CODIGO"), d}, d);
    define(QStringLiteral("LookUpObrigatoriedade"), QStringLiteral("mdtObrigatoriedade"), QStringLiteral("codigo"),
           {QStringLiteral("descricao")}, QStringLiteral("descricao"));
    define(QStringLiteral("LookUpObrigatoriedadesCompleta"), QStringLiteral("mdtObrigatoriedadesCompleta"), QStringLiteral("codigo"),
           {QStringLiteral("descricao")}, QStringLiteral("descricao"));
    define(QStringLiteral("LookUpCFOP"), QStringLiteral("mdtCFOP"), QStringLiteral("CFOP"), cfop, d);
    // cdsProdutos is a client dataset over the database and is not created through cria, so Lista
    // does not return it.
    define(QStringLiteral("LookUpProduto"), QStringLiteral("cdsProdutos"), QStringLiteral("T112_COD_ITEM"),
           {QStringLiteral("T112_DESCR_ITEM")}, QStringLiteral("T112_DESCR_ITEM"));
    // The item's ANP code, from the same list of the period's products (reloaded with it).
    define(QStringLiteral("LookUpCodAnpProd"), QStringLiteral("cdsProdutos"), QStringLiteral("T112_COD_ITEM"),
           {QStringLiteral("T112_COD_ITEM_ANP")}, QStringLiteral("T112_COD_ITEM_ANP"));
    // Same list and key as LookUpCFOP, but the editor shows the code instead of the description.
    define(QStringLiteral("LookUpCFOP_Cod"), QStringLiteral("mdtCFOP"), QStringLiteral("CFOP"), cfop, QStringLiteral("CFOP"));
    define(QStringLiteral("LookUpCFOP_BP"), QStringLiteral("mdtCFOP_BP"), QStringLiteral("CFOP"), cfop, d);
    define(QStringLiteral("LookUpCFOP_Prepoderante"), QStringLiteral("mdtCFOP_Prepoderante"), QStringLiteral("CFOP"), cfop, d);
    define(QStringLiteral("LookUpCFOP_Prepoderante_ReducaoZdeECF"), QStringLiteral("mdtCFOP_Prepoderante_ReducaoZdeECF"),
           QStringLiteral("CFOP"), cfop, d);
    define(QStringLiteral("LookUpNaturezaOperacao"), QStringLiteral("mdtNaturezaOperacaoSaida"), QStringLiteral("CODIGO"),
           {QStringLiteral("CODIGO"), d}, d);
    define(QStringLiteral("LookUpDVCodigoReceita"), QStringLiteral("mdtDVCodigoReceita"), QStringLiteral("CODIGOALFA"),
           {QStringLiteral("CODIGOALFAMASK"), d}, d);
    define(QStringLiteral("LookupIdentifcadorEspecialIncentivo"), QStringLiteral("mdtIndicadorEspecialIncentivo"),
           QStringLiteral("CODIGO"), {QStringLiteral("CODIGO"), d}, d);
    define(QStringLiteral("LookUp_NCM"), QStringLiteral("mdtNCM_TIPO"), QStringLiteral("CODIGONUMERICO"),
           {QStringLiteral("CODIGONUMERICO"), d}, d);
}

void TDMCombos::progresso(const QString &pTexto)
{
    if (OnProgresso)
        OnProgresso(pTexto);
    // Keeps the window responsive during the load. Pending events are handled here, so other code
    // of the program may run in the middle of loading.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Separate from the constructor so that OnProgresso can be set in between and receive the
// messages.
void TDMCombos::DataModuleCreate()
{
    progresso(QStringLiteral("Carregando combos..."));
    CarregarTabelasAuxiliares();
    progresso(QStringLiteral("Combos carregado! Inicializando tela inicial..."));
    FiltrosTexto.clear();
    FiltrosRegistros.clear();
    FiltrosVazios.clear();
}

void TDMCombos::DataModuleDestroy()
{
    FiltrosTexto.clear();
    FiltrosRegistros.clear();
    FiltrosVazios.clear();
}

// Null for an unknown name. Code in this class that uses the result directly does so for names
// created by the constructor.
TMemData *TDMCombos::Lista(const QString &pNome) const { return m_porNome.value(pNome, nullptr); }

// Code " 55 " with the text "Nota" gives "55 - Nota". If the list, the row or the text is missing,
// the original code comes back untrimmed. The lookup ignores filters, so a code hidden in the
// combo still gets its text.
QString TDMCombos::CodigoComTexto(const QString &pLista, const QString &pCampoChave, const QString &pCodigo, const QString &pCampoTexto) const
{
    const QString codigo = pCodigo.trimmed();
    const TMemData *l = codigo.isEmpty() ? nullptr : Lista(pLista);
    const QString texto = l ? l->TextoSemFiltro(pCampoChave, codigo, pCampoTexto) : QString();
    return texto.isEmpty() ? pCodigo : codigo + QStringLiteral(" - ") + texto;
}

// The caller owns the copy and can filter and move through it without disturbing the shared list.
// The result is null for an unknown list, and open but empty when the shared list is closed.
std::unique_ptr<TMemData> TDMCombos::VistaPropria(const QString &pNome) const
{
    TMemData *origem = Lista(pNome);
    if (!origem)
        return nullptr;
    auto vista = std::make_unique<TMemData>(pNome);
    std::vector<std::pair<const TField *, TField *>> campos;
    for (int i = 0; i < origem->FieldCount(); ++i) {
        const TField &f = origem->Fields(i);
        // The copy gets its own RecId in abre, so the ids of the two lists are not
        // interchangeable.
        if (f.FieldName() == QLatin1String("RecId"))
            continue;
        TFieldDef d;
        d.Name = f.FieldName();
        d.DataType = f.DataType();
        d.Size = f.Size();
        campos.emplace_back(&f, &vista->addField(d));
    }
    vista->abre();
    if (!origem->Active())
        return vista;
    // Every row of the shared list, read past its filter: the shared list itself is only read.
    const bool filtrada = origem->Filtered();
    const int atual = origem->RecIdCorrente();
    // The filter has to be off for a moment to reach the hidden rows, and connected controls must
    // not show that state.
    origem->DisableControls();
    if (filtrada)
        origem->setFiltered(false);
    try {
        for (int r = 0; r < origem->viewRowCount(); ++r) {
            vista->Append();
            for (const auto &[de, para] : campos)
                para->setValue(origem->valueAt(r, *de));
            vista->Post();
        }
    } catch (...) {
        // On an error the shared list gets its filter and controls back before the exception
        // continues.
        if (filtrada)
            origem->setFiltered(true);
        origem->EnableControls();
        throw;
    }
    if (filtrada)
        origem->setFiltered(true);
    // Switching the filter can move the cursor, so the former row is found again by its id, after
    // the filter is back. An id of 0 means there was no current row.
    if (atual > 0)
        origem->Locate(QStringLiteral("RecId"), FbValue(atual));
    origem->EnableControls();
    vista->First();
    return vista;
}

TDataSource *TDMCombos::Fonte(const QString &pNomeLista) const
{
    // Applies the same naming rule as cria, so both must change together.
    return m_fontePorNome.value(QStringLiteral("dts") + pNomeLista.mid(3), nullptr);
}

TDataSource *TDMCombos::FindDataSource(const QString &pNome) const { return m_fontePorNome.value(pNome, nullptr); }

const TDefinicaoLookup *TDMCombos::LookUp(const QString &pNome) const
{
    auto it = m_definicoes.constFind(pNome);
    return it == m_definicoes.constEnd() ? nullptr : &it.value();
}

// The two typed lists match on part of the name, so a table can feed them without a route of its
// own. DV_NCM gives mdtNCM_TIPO and mdtNCM. A table that matches nothing gives an empty result and
// is not loaded.
QStringList TDMCombos::ListasDaTabela(const QString &pTabela)
{
    QStringList out;
    if (pTabela.contains(QLatin1String("DV_TIPO_CONSUMIDOR")))
        out << QStringLiteral("mdtTipoConsumidorPorTipoConsumo");
    if (pTabela.contains(QLatin1String("DV_NCM")))
        out << QStringLiteral("mdtNCM_TIPO");
    if (const TRota *r = rota(pTabela))
        for (const char *n : r->listas)
            out << QLatin1String(n);
    return out;
}

// Rows are appended to whatever the lists hold, so a second call on open lists would add the same
// rows again.
void TDMCombos::CarregarTabelasAuxiliares()
{
    if (m_dm && m_dm->Contexto())
        CarregarTabelasReferencia(*m_dm->Contexto());
    progresso(QStringLiteral("Carregando combos das tabelas de sistema..."));
    if (m_dm) {
        TMemData *nomes = Lista(QStringLiteral("mdtNomeContribuinte"));
        TMemData *cnpj = Lista(QStringLiteral("mdtCNPJ_Contribuinte"));
        TMemData *ie = Lista(QStringLiteral("mdtIE_Contribuinte"));
        nomes->abre();
        cnpj->abre();
        ie->abre();
        trabalho::TComando cmd(m_dm->sqlCon);
        // The columns are read by position: code, name, CNPJ and IE. The three lists share the
        // code and differ in the text shown.
        cmd.linhas(QStringLiteral("select CONTRIBUINTE , NOME_EMPR,CNPJ,IE from CONTRIBUINTE"), {}, [&](const TDataSet &ds) {
            const FbValue codigo = ds.Fields(0).Value();
            nomes->adiciona({{&nomes->Fields(0), codigo}, {&nomes->Fields(1), ds.Fields(1).AsString()}});
            cnpj->adiciona({{&cnpj->Fields(0), codigo}, {&cnpj->Fields(1), ds.Fields(2).AsString()}});
            ie->adiciona({{&ie->Fields(0), codigo}, {&ie->Fields(1), ds.Fields(3).AsString()}});
        });
        ie->First();
        // Does nothing unless a period is open.
        atualizaComboParticipante();
    }
    progresso(QStringLiteral("Ativando combos..."));
    // Lists that are already open keep their rows; the ones no table has fed end up open and
    // empty.
    for (const auto &l : m_listas)
        l->abre();
    if (m_dm) {
        // For the period open now (none at start-up: empty).
        mdtDescProd().Open();
        cdsCodANPProd().Open();
    }
}

void TDMCombos::CarregarTabelasReferencia(const TContextoZET &pContexto)
{
    TMemData &semFiltro = *Lista(QStringLiteral("mdtInd_ApuracaoParcial_sem_filtro"));
    TMemData &parcial = *Lista(QStringLiteral("mdtInd_ApuracaoParcial"));
    semFiltro.abre();
    // Filled once, from the stored list of the same kind, so that a complete copy remains when the
    // other one is filtered. Record numbers start at 1.
    if (semFiltro.IsEmpty()) {
        semFiltro.DisableControls();
        for (int i = 1; i <= parcial.RecordCount(); ++i) {
            parcial.setRecNo(i);
            semFiltro.adiciona({{&semFiltro.Fields(0), parcial.FieldByName(QStringLiteral("CODIGO")).Value()},
                                {&semFiltro.Fields(1), parcial.FieldByName(QStringLiteral("DESCRICAO")).AsString()}});
        }
        parcial.First();
        semFiltro.First();
        semFiltro.EnableControls();
    }
    // In load order, by the name each table is registered under.
    const TTabelasReferencia &tabelas = pContexto.TabelasReferencia();
    for (const QString &nome : tabelas.Nomes()) {
        const TTabelaReferencia *t = tabelas.obtemTabRef(nome);
        // A registered name that yields no table is skipped, and its lists stay without rows from
        // it.
        if (!t)
            continue;
        progresso(QStringLiteral("Carregando tabelas de referências..."));
        for (const QString &lista : ListasDaTabela(nome))
            carregaTabela(*t, nome, lista);
        progresso(QStringLiteral("Processando tabelas de referências..."));
    }
}

// Called once for each pair of table and list that ListasDaTabela returns. An invalid code throws
// and leaves the rows added so far in the list.
void TDMCombos::carregaTabela(const TTabelaReferencia &pTabela, const QString &pNome, const QString &pLista)
{
    TMemData &l = *Lista(pLista);
    l.abre();
    // Large lists (municipalities, NCM, CFOP) load with their grids and combos not listening.
    l.DisableControls();
    // Runs on each way out, errors included. It goes to the first row before enabling the
    // controls, so they refresh on that row.
    struct Reativa
    {
        TMemData &l;
        ~Reativa()
        {
            if (l.Active())
                l.First();
            l.EnableControls();
        }
    } reativa{l};
    const QString &tabela = pNome;
    const int n = pTabela.countItem();
    // These lists are handled before the route is looked up, because their table may have none.
    const bool tipado = pLista == QLatin1String("mdtTipoConsumidorPorTipoConsumo") || pLista == QLatin1String("mdtNCM_TIPO");
    if (tipado) {
        const bool semPontos = pLista == QLatin1String("mdtNCM_TIPO");
        TField *c = &l.Fields(0), *d = &l.Fields(1), *t = &l.Fields(2);
        for (int i = 0; i < n; ++i) {
            const TItemTabelaReferencia &it = *pTabela.getItem(i);
            QString codigo = it.Codigo;
            // NCM codes carry dots that a number cannot have: "0101.21.00" becomes "01012100" and
            // is stored as 1012100.
            if (semPontos)
                codigo.remove(QLatin1Char('.'));
            // Rows from several tables can share this list, and the table's name in the third
            // column tells them apart.
            l.adiciona({{c, paraInteiro(codigo, tabela)}, {d, it.Descricao}, {t, tabela}});
        }
        return;
    }
    // Cannot be null here: apart from the typed lists, the list names come from the route itself.
    const TRota &r = *rota(tabela);
    switch (r.carga) {
    case TCarga::numero: {
        TField *c = &l.Fields(0), *d = &l.Fields(1);
        for (int i = 0; i < n; ++i) {
            const TItemTabelaReferencia &it = *pTabela.getItem(i);
            l.adiciona({{c, paraInteiro(it.Codigo, tabela)}, {d, it.Descricao}});
        }
        break;
    }
    case TCarga::textoCodigo:
    case TCarga::textoParentese:
    case TCarga::nopISS: {
        TField *c = &l.Fields(0), *d = &l.Fields(1);
        // Three optional columns select the branch in the loop. At most one of them is set,
        // because the mask exists only in mdtDVCodigoReceita and the other two depend on the kind
        // of load.
        TField *mask = l.FindField(QStringLiteral("CODIGOALFAMASK"));
        TField *comp = r.carga == TCarga::textoParentese ? l.FindField(QStringLiteral("COMPLEMENTO")) : nullptr;
        TField *nop = r.carga == TCarga::nopISS ? l.FindField(QStringLiteral("NOP_CODIGODESCRICAO")) : nullptr;
        for (int i = 0; i < n; ++i) {
            const TItemTabelaReferencia &it = *pTabela.getItem(i);
            if (mask) {
                // The edit mask "999-9;0; " over the code: 1234 shows as 123-4.
                QString m = it.Codigo.left(3);
                // A code of three characters or fewer gets no hyphen, and characters after the
                // fourth do not appear in the mask.
                if (it.Codigo.size() > 3)
                    m += QLatin1Char('-') + it.Codigo.mid(3, 1);
                l.adiciona({{c, it.Codigo}, {d, it.Descricao}, {mask, m}});
            } else if (comp) {
                const qsizetype a = it.Descricao.indexOf(QLatin1Char('('));
                QString entre;
                if (a >= 0) {
                    const qsizetype f = it.Descricao.indexOf(QLatin1Char(')'));
                    // "Nota (55)" gives "55". If the first closing parenthesis is missing or
                    // stands before the opening one, the length of -1 takes the rest of the text:
                    // "A) B (C)" gives "C)".
                    entre = it.Descricao.mid(a + 1, f > a ? f - a - 1 : -1);
                }
                l.adiciona({{c, it.Codigo}, {d, it.Descricao}, {comp, entre}});
            } else if (nop) {
                l.adiciona({{c, it.Codigo}, {d, it.Descricao}, {nop, it.Codigo + QStringLiteral(" - ") + it.Descricao}});
            } else {
                l.adiciona({{c, it.Codigo}, {d, it.Descricao}});
            }
        }
        break;
    }
    case TCarga::naturezaICMS: {
        // One pass over the items feeds the three lists; the first of them does it.
        if (pLista != QLatin1String(r.listas.begin()[0]))
            break;
        TMemData &ent = l, &sai = *Lista(QLatin1String(r.listas.begin()[1])), &todas = *Lista(QLatin1String(r.listas.begin()[2]));
        // Their own turns come later, so they have to be opened here.
        sai.abre();
        todas.abre();
        for (int i = 0; i < n; ++i) {
            const TItemTabelaReferencia &it = *pTabela.getItem(i);
            const QStringList &col = it.ColunasComplemento();
            // The class is the second complement column, and stays empty when there are fewer than
            // two.
            const QString classe = col.size() > 1 ? col.at(1) : QString();
            const QString cd = it.Codigo + QStringLiteral(" - ") + it.Descricao;
            // A code starting with 'E' goes to the entries and any other code to the exits; both
            // also go to the combined list.
            for (TMemData *dest : {it.Codigo.startsWith(QLatin1Char('E')) ? &ent : &sai, &todas})
                dest->adiciona({{&dest->Fields(0), it.Codigo}, {&dest->Fields(1), it.Descricao}, {&dest->Fields(2), cd},
                                {&dest->Fields(3), classe}});
        }
        sai.First();
        todas.First();
        break;
    }
    case TCarga::municipio: {
        TField *c = &l.Fields(0), *d = &l.Fields(1), *uf = &l.Fields(2);
        for (int i = 0; i < n; ++i) {
            const TItemTabelaReferencia &it = *pTabela.getItem(i);
            l.adiciona({{c, paraInteiro(it.Codigo, tabela)}, {d, it.Descricao}, {uf, it.Complemento}});
        }
        break;
    }
    case TCarga::cfop: {
        const QString naoEmitente = QStringLiteral("Não emitente deste documento");
        const QLatin1String nome(r.listas.begin()[0]);
        // Only the first list takes the whole table with its models. Position 2, CODIGO_DESCRICAO,
        // holds just the code text, while the code with its description goes to position 5.
        if (pLista == nome) {
            for (int i = 0; i < n; ++i) {
                const TItemTabelaReferencia &it = *pTabela.getItem(i);
                const int c = paraInteiro(it.Codigo, tabela);
                const QString cop = RecuperarCOPdaString(it.Complemento);
                l.adiciona({{&l.Fields(0), c}, {&l.Fields(1), it.Descricao}, {&l.Fields(2), it.Codigo}, {&l.Fields(3), cop},
                            {&l.Fields(4), ModelosDoComplemento(it.Complemento)},
                            {&l.Fields(5), it.Codigo + QStringLiteral(" - ") + it.Descricao}});
            }
        } else if (pLista == QLatin1String("mdtCODIGOS_CFOP")) {
            for (int i = 0; i < n; ++i) {
                const TItemTabelaReferencia &it = *pTabela.getItem(i);
                // Here the DESCRICAO column holds the code text, which keeps leading zeros the
                // number loses.
                l.adiciona({{&l.Fields(0), paraInteiro(it.Codigo, tabela)}, {&l.Fields(1), it.Codigo}});
            }
        } else {
            const bool bp = pLista == QLatin1String("mdtCFOP_BP");
            for (int i = 0; i < n; ++i) {
                const TItemTabelaReferencia &it = *pTabela.getItem(i);
                const int c = paraInteiro(it.Codigo, tabela);
                // mdtCFOP_BP keeps the codes 0, 5357 and 6357 and nothing else. The remaining
                // lists take the table without 5933.
                if (bp ? (c != 0 && c != 5357 && c != 6357) : c == 5933)
                    continue;
                // Code 0 shows the fixed text in these lists, whereas mdtCFOP keeps the table's
                // own description.
                const QString desc = c == 0 ? naoEmitente : it.Descricao;
                if (bp)
                    l.adiciona({{&l.Fields(0), c}, {&l.Fields(1), desc}});
                else
                    l.adiciona({{&l.Fields(0), c}, {&l.Fields(1), desc}, {&l.Fields(2), it.Codigo},
                                {&l.Fields(3), RecuperarCOPdaString(it.Complemento)}});
            }
        }
        break;
    }
    }
}

// Walks from the end to the third semicolon and takes up to four characters after it: "X;1234;A;B"
// gives "1234". The length is fixed, so a shorter column would bring the next separator along.
// With fewer than three semicolons the result is empty.
QString TDMCombos::RecuperarCOPdaString(const QString &pComplemento)
{
    int vistos = 0;
    for (qsizetype i = pComplemento.size() - 1; i >= 0; --i)
        if (pComplemento.at(i) == QLatin1Char(';') && ++vistos == 3)
            return pComplemento.mid(i + 1, 4);
    return {};
}

// Each position marked exactly "X" adds the model at the same index. Marks at positions 0 and 1
// give "01;55"; a mark at position 1 alone gives ";55", since later models bring their own
// separator. Columns past the 27th are ignored, and fewer than 27 throw. Positions 3 and 4 share a
// model, so it can appear twice.
QString TDMCombos::ModelosDoComplemento(const QString &pComplemento)
{
    const QStringList partes = pComplemento.split(QLatin1Char(';'));
    if (partes.size() < 27)
        throw EListError(QStringLiteral("Complemento de CFOP com %1 colunas, esperadas 27: \"%2\"").arg(partes.size()).arg(pComplemento));
    QString out;
    for (int i = 0; i < 27; ++i) {
        if (partes.at(i) != QLatin1String("X"))
            continue;
        if (i == 0)
            out = QLatin1String(kModelos[0]);
        else
            out += QLatin1Char(';') + QLatin1String(kModelos[i]);
    }
    return out;
}

// Rebuilds the list from the main module's cdsParticipante, which is found by name. With no main
// module, no open period or no such dataset, the list stays as it was.
void TDMCombos::atualizaComboParticipante()
{
    if (!m_dm || m_dm->MovimentoAberto() <= 0)
        return;
    TDataSet *fonte = m_dm->FindComponent(QStringLiteral("cdsParticipante"));
    if (!fonte)
        return;
    TMemData &l = *Lista(QStringLiteral("mdtParticipante"));
    fonte->DisableControls();
    const TDataSet::TDataSetNotifyEvent aposRolar = fonte->AfterScroll;
    // The loop scrolls through the whole dataset, and the handler would run for each row. Volta
    // puts it back and calls it once at the end if the dataset is still open.
    fonte->AfterScroll = nullptr;
    l.DisableControls();
    struct Volta
    {
        TDataSet &fonte;
        TMemData &l;
        const TDataSet::TDataSetNotifyEvent &aposRolar;
        ~Volta()
        {
            fonte.EnableControls();
            fonte.AfterScroll = aposRolar;
            if (aposRolar && fonte.Active())
                aposRolar(fonte);
            l.EnableControls();
        }
    } volta{*fonte, l, aposRolar};
    fonte->Close();
    fonte->Open();
    // Closing empties the list, restarts its ids and drops a programmed filter, so a screen that
    // had filtered it must filter again.
    l.Close();
    l.abre();
    // DisplayText gives the value as the field formats it for the screen, so the list shows
    // numbers such as the CNPJ in that form.
    const auto txt = [fonte](const char *n) { return fonte->FieldByName(QLatin1String(n)).DisplayText(); };
    for (fonte->First(); !fonte->Eof(); fonte->Next()) {
        // Blank documents are left out: the name "Loja" with no CNPJ, no IE and an IM of 77 gives
        // "Loja | 77". DESCRICAO holds 60 characters, so adiciona cuts a longer text at its end.
        QString desc = txt("T110_NOME");
        for (const char *c : {"T110_CNPJ", "T110_IE", "T110_IM"})
            if (!fonte->FieldByName(QLatin1String(c)).AsString().trimmed().isEmpty())
                desc += QStringLiteral(" | ") + txt(c);
        l.adiciona({{&l.FieldByName(QStringLiteral("CODIGOALFA")), txt("T110_COD_PART")},
                    {&l.FieldByName(QStringLiteral("nome")), txt("T110_NOME")},
                    {&l.FieldByName(QStringLiteral("cnpj")), txt("T110_CNPJ")},
                    {&l.FieldByName(QStringLiteral("ie")), txt("T110_IE")},
                    {&l.FieldByName(QStringLiteral("im")), txt("T110_IM")},
                    {&l.FieldByName(QStringLiteral("uf")), txt("T110_UF")},
                    {&l.FieldByName(QStringLiteral("DESCRICAO")), desc}});
    }
}

// --- Programmed filters -----------------------------------------------------------------------

void TDMCombos::filtra(TMemData &MDataSet, const std::function<bool(TMemData &)> &pMostra)
{
    // The old filter goes first so that the predicate sees the whole list. Setting the flag hides
    // nothing yet, because the handler acts only while Filtered is on.
    MDataSet.LimparFiltroProgramado();
    MDataSet.setProgramado(true);
    MDataSet.DisableControls();
    struct Reativa
    {
        TMemData &l;
        ~Reativa() { l.EnableControls(); }
    } reativa{MDataSet};
    try {
        for (MDataSet.First(); !MDataSet.Eof(); MDataSet.Next())
            if (pMostra(MDataSet))
                MDataSet.AdicionaRegistro(MDataSet.RecIdCorrente());
    } catch (...) {
        // If the predicate throws, the list is left unfiltered instead of half filtered.
        MDataSet.LimparFiltroProgramado();
        throw;
    }
    // With no row admitted the list now shows empty.
    MDataSet.setFiltered(true);
    MDataSet.First();
}

void TDMCombos::FiltrarCFOPMDataSet(TMemData &MDataSet, int Operacao, const QString &Cod_mod)
{
    FiltrarCFOPMDataSet(MDataSet, Operacao, QStringList(), Cod_mod);
}

// A row needs the model in COMPLEMENTO, must not be in lista, and must suit the operation: 1102
// shows for Operacao 0 and 5102 for 1. Code 0 suits every operation. An empty Cod_mod hides the
// whole list.
void TDMCombos::FiltrarCFOPMDataSet(TMemData &MDataSet, int Operacao, const QStringList &lista, const QString &Cod_mod)
{
    filtra(MDataSet, [&](TMemData &l) {
        const int cfop = l.FieldByName(QStringLiteral("CFOP")).AsInteger();
        // A plain text search is enough for a code of two characters, because the models have two
        // characters each with a semicolon between them. COMPLEMENTO is filled for mdtCFOP only,
        // so rows of the other CFOP lists do not pass.
        if (Cod_mod.isEmpty() || !l.FieldByName(QStringLiteral("COMPLEMENTO")).AsString().contains(Cod_mod))
            return false;
        // The numbers in lista must be written without leading zeros or spaces, as the code is
        // compared in that form.
        if (lista.contains(QString::number(cfop)))
            return false;
        return cfop == 0 || (Operacao == 0 && cfop < 5000) || (Operacao == 1 && cfop > 4999);
    });
}

void TDMCombos::FiltrarCodigoAlfaMDataSet(TMemData &MDataSet, const QString &Codigos)
{
    FiltrarCodigoAlfaSizeMDataSet(MDataSet, Codigos, 2);
}

void TDMCombos::FiltrarCodigoAlfaSizeMDataSet(TMemData &MDataSet, const QString &Codigos, int Size)
{
    // The field itself is not needed: a list without this column raises here, before its current
    // filter is lost.
    MDataSet.FieldByName(QStringLiteral("CODIGOALFA"));
    MDataSet.LimparFiltroProgramado();
    MDataSet.setProgramado(true);
    // Reads codes of fixed width with one separator character between them, whatever that
    // character is. With Size 2, "01;55;57" is read at positions 0, 3 and 6. A shorter piece at
    // the end is ignored, and a Size of 0 or less admits nothing, which leaves the list empty.
    for (qsizetype p = 0; Size > 0 && p + Size <= Codigos.size(); p += Size + 1) {
        const QString codigo = Codigos.mid(p, Size);
        // Locate stops at the first match, so of several rows with the same code one is admitted.
        // Codes not in the list are passed over.
        if (MDataSet.Locate(QStringLiteral("CODIGOALFA"), FbValue(codigo)))
            MDataSet.AdicionaRegistro(MDataSet.RecIdCorrente());
    }
    MDataSet.setFiltered(true);
    MDataSet.First();
}

void TDMCombos::FiltrarCodigoMDataSet(TMemData &MDataSet, const QString &NomeCampo, const QString &ValorCampo)
{
    // The comparison is exact, with regard to case and spaces, and numeric columns are compared as
    // text, so "07" does not match 7.
    filtra(MDataSet, [&](TMemData &l) { return l.FieldByName(NomeCampo).AsString() == ValorCampo; });
}

void TDMCombos::RetirarCodigoMDataSet(TMemData &MDataSet, const QString &NomeCampo, const QString &ValorCampo)
{
    // The exact opposite of FiltrarCodigoMDataSet: for the same arguments, a row is visible under
    // one of the two filters.
    filtra(MDataSet, [&](TMemData &l) { return l.FieldByName(NomeCampo).AsString() != ValorCampo; });
}

void TDMCombos::RetirarFiltroMDataSet(TMemData &MDataSet) { MDataSet.LimparFiltroProgramado(); }

void TDMCombos::RestaurarFiltroMDataSet(TMemData &MDataSet, const QString &Filtro)
{
    // Replaces the programmed filter with a text filter. The flag must be off first, or the
    // handler would go on rejecting rows against the emptied set. An empty Filtro leaves all rows
    // visible.
    MDataSet.LimparFiltroProgramado();
    if (Filtro.isEmpty())
        return;
    MDataSet.setFilter(Filtro);
    MDataSet.setFiltered(true);
}

} // namespace tavir
