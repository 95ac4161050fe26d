// The taxpayer register: its pages and editors, the confirm check, the confirmation saved in one
// transaction with the profiles, the accountant and the other-state rows, and the deletion.

#include "periods/ui/frm_contribuinte.h"

#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_schema.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/gravacao_p.h"
#include "periods/operacoes_movimento.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/colunas_grade.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"
#include "rules/inscricao_estadual.h"
#include "util/check_digits.h"
#include "util/fiscal_codes.h"
#include "util/protecao_dados.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavir {

namespace {

const QString kNomeDados = QStringLiteral("Dados cadastrais");
const QString kNomeResponsaveis = QStringLiteral("Responsáveis");
const QString kNomeContabilistas = QStringLiteral("Contabilistas");
const QString kNomeInscricoes = QStringLiteral("Inscrições Estaduais em outras UFs");
const QString kCampoSubstituta = QStringLiteral("Insc. estatual substituta");

//! The profile grid as the register shows it: captions for the columns and the lookup lists'
//! texts for the codes; the keys and the checksum stay out of sight.
class TModeloPerfis : public TDataSetTableModel
{
public:
    using TDataSetTableModel::TDataSetTableModel;

    static bool oculta(const QString &pCampo)
    {
        return pCampo == QLatin1String("CODIGO_PERFIL") || pCampo == QLatin1String("CONTRIBUINTE") || pCampo == QLatin1String("CHECKREG");
    }

    QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel) const override
    {
        const TField *f = pOrientacao == Qt::Horizontal && (pPapel == Qt::DisplayRole || pPapel == Qt::ToolTipRole) ? fieldAt(pSecao) : nullptr;
        if (!f)
            return TDataSetTableModel::headerData(pSecao, pOrientacao, pPapel);
        // Each book by its name and short name; the hint says what the column tells.
        struct TTitulo
        {
            QString texto, dica;
        };
        static const QHash<QString, TTitulo> titulos = {
            {QStringLiteral("PERFIL"), {QStringLiteral("Perfil"), QStringLiteral("Perfil de escrituração")}},
            {QStringLiteral("DATA_INICIAL"), {QStringLiteral("Data inicial"), QStringLiteral("Início da vigência do perfil")}},
            {QStringLiteral("DATA_FINAL"), {QStringLiteral("Data final"), QStringLiteral("Fim da vigência do perfil")}},
            {QStringLiteral("COD_BF_ICMS"), {QStringLiteral("Benefício fiscal ICMS"), QStringLiteral("Benefício fiscal do ICMS")}},
            {QStringLiteral("PRF_ICMS"), {QStringLiteral("Apuração do ICMS"), QStringLiteral("Forma de apuração do ICMS")}},
            {QStringLiteral("PRF_ISS"), {QStringLiteral("Apuração do ISS"), QStringLiteral("Forma de apuração do ISS")}},
            {QStringLiteral("PRF_RIDF"), {QStringLiteral("Livro de controle - gráficas (RIDF)"),
                                          QStringLiteral("Registro de impressão de documentos fiscais")}},
            {QStringLiteral("PRF_LMC"), {QStringLiteral("Livro de controle - combustíveis (LMC)"),
                                         QStringLiteral("Livro de movimentação de combustíveis")}},
            {QStringLiteral("PRF_RV"), {QStringLiteral("Livro de controle - veículos (RV)"), QStringLiteral("Registro de veículos")}},
            {QStringLiteral("PRF_RUDF"), {QStringLiteral("Uso de documentos fiscais (RUDF)"),
                                          QStringLiteral("Registro de utilização de documentos fiscais")}},
            {QStringLiteral("PRF_RI"), {QStringLiteral("Livro de controle - inventário (RI)"), QStringLiteral("Registro de inventário")}},
            {QStringLiteral("CODIGO_PERFIL"), {QStringLiteral("Código"), QString()}},
            {QStringLiteral("CONTRIBUINTE"), {QStringLiteral("Contribuinte"), QString()}},
            {QStringLiteral("CHECKREG"), {QStringLiteral("Verificação"), QString()}}};
        const auto t = titulos.constFind(f->FieldName().toUpper());
        if (t == titulos.constEnd())
            return pPapel == Qt::DisplayRole ? QVariant(f->DisplayLabel()) : QVariant();
        return pPapel == Qt::DisplayRole ? t->texto : t->dica;
    }

    QVariant data(const QModelIndex &i, int pPapel) const override
    {
        QVariant v = TDataSetTableModel::data(i, pPapel);
        const TField *f = pPapel == Qt::DisplayRole ? fieldAt(i.column()) : nullptr;
        if (!f)
            return v;
        const QString campo = f->FieldName().toUpper();
        // A book the profile leaves blank (the DeSTDA profile's) is a book not kept.
        static const QSet<QString> livros = {QStringLiteral("PRF_RIDF"), QStringLiteral("PRF_LMC"), QStringLiteral("PRF_RV"),
                                             QStringLiteral("PRF_RUDF"), QStringLiteral("PRF_RI")};
        if (v.toString().trimmed().isEmpty() && livros.contains(campo) && i.row() < rowCount())
            return QStringLiteral("Não");
        return texto(campo, v.toString().trimmed(), v);
    }

    //! The lookup list's text of a code.
    static QVariant texto(const QString &pCampo, const QString &pCodigo, const QVariant &pOriginal)
    {
        if (pCodigo.isEmpty())
            return pOriginal;
        static const QHash<QString, QHash<QString, QString>> listas = {
            {QStringLiteral("COD_BF_ICMS"), {{QStringLiteral("0"), QStringLiteral("Caldrim")}, {QStringLiteral("1"), QStringLiteral("Não")}}},
            {QStringLiteral("PRF_ICMS"),
             {{QStringLiteral("0"), QStringLiteral("Simples Nacional")}, {QStringLiteral("1"), QStringLiteral("Intermediário")},
              {QStringLiteral("2"), QStringLiteral("Integral")}, {QStringLiteral("9"), QStringLiteral("Sem ICMS")}}},
            {QStringLiteral("PRF_ISS"),
             {{QStringLiteral("0"), QStringLiteral("Simples Nacional")}, {QStringLiteral("2"), QStringLiteral("ISS")},
              {QStringLiteral("9"), QStringLiteral("Sem ISS")}}},
            {QStringLiteral("PRF_RIDF"), {{QStringLiteral("0"), QStringLiteral("RIDF")}, {QStringLiteral("1"), QStringLiteral("Não")}}},
            {QStringLiteral("PRF_LMC"), {{QStringLiteral("0"), QStringLiteral("LMC")}, {QStringLiteral("1"), QStringLiteral("Não")}}},
            {QStringLiteral("PRF_RV"), {{QStringLiteral("0"), QStringLiteral("RV")}, {QStringLiteral("1"), QStringLiteral("Não")}}},
            {QStringLiteral("PRF_RUDF"), {{QStringLiteral("0"), QStringLiteral("Sim")}, {QStringLiteral("1"), QStringLiteral("Não")}}},
            {QStringLiteral("PRF_RI"), {{QStringLiteral("0"), QStringLiteral("RI de 31/12")}, {QStringLiteral("1"), QStringLiteral("Não")}}}};
        if (pCampo == QLatin1String("PERFIL")) {
            // Each letter by its description: "fi" reads "Integral / ISS".
            static const QHash<QChar, QString> letras = {
                {QLatin1Char('f'), QStringLiteral("Integral")}, {QLatin1Char('g'), QStringLiteral("Intermediário")},
                {QLatin1Char('h'), QStringLiteral("Simples Nacional")}, {QLatin1Char('i'), QStringLiteral("ISS")}};
            QStringList partes;
            for (QChar c : pCodigo)
                partes << letras.value(c, QString(c));
            return partes.join(QStringLiteral(" / "));
        }
        const auto lista = listas.constFind(pCampo);
        if (lista == listas.constEnd())
            return pOriginal;
        return lista->value(pCodigo, pCodigo);
    }
};

bool numerico(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    return true;
}

struct Volta
{
    std::function<void()> f;
    ~Volta()
    {
        if (f)
            f();
    }
};

// A handler of a dataset put aside while the register saves on its own, given back after.
class SemEvento
{
public:
    SemEvento(TDataSet &ds, TDataSet::TDataSetNotifyEvent TDataSet::*e) : m_ds(ds), m_e(e), m_salvo(ds.*e) { ds.*e = nullptr; }
    ~SemEvento() { m_ds.*m_e = m_salvo; }
    SemEvento(const SemEvento &) = delete;
    SemEvento &operator=(const SemEvento &) = delete;

private:
    TDataSet &m_ds;
    TDataSet::TDataSetNotifyEvent TDataSet::*m_e;
    TDataSet::TDataSetNotifyEvent m_salvo;
};

bool emEdicao(const TDataSet &ds) { return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert; }

// The CRC of the accountants' council: a UF code other than "EX" and at least 10 characters.
bool crcValido(const QString &pCRC)
{
    const QString crc = pCRC.trimmed();
    const QString uf = crc.left(2).toUpper();
    return crc.size() >= 10 && uf != QLatin1String("EX") && !nomeEstado(uf).isEmpty();
}

} // namespace

const QString TfrmContribuinte::kSenhaGuardada = QStringLiteral("********");

const QStringList &TfrmContribuinte::UFsPorNome()
{
    static const QStringList kUFs = {
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"),
        QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"),
        QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"),
        QStringLiteral("PR"), QStringLiteral("DV"), QStringLiteral("PI"), QStringLiteral("RJ"), QStringLiteral("RN"),
        QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"), QStringLiteral("SP"),
        QStringLiteral("SE"), QStringLiteral("TO")};
    return kUFs;
}

std::function<QString(const QString &)> &TfrmContribuinte::MecanismoIdentificacao()
{
    static std::function<QString(const QString &)> f;
    return f;
}

std::function<QString(QWidget *)> &TfrmContribuinte::PerguntaPeriodoNovoPerfil()
{
    static std::function<QString(QWidget *)> f = [](QWidget *pai) {
        TfrmPopupNovoPerfil dlg(pai);
        dlg.exec();
        return dlg.Periodo;
    };
    return f;
}

QString TfrmContribuinte::senhaUFDecifrada(const QString &pArmazenada)
{
    return protecao::desprotege(pArmazenada).value_or(QString());
}

static QString mecanismo(const QString &uf)
{
    const auto &f = TfrmContribuinte::MecanismoIdentificacao();
    const QString m = f ? f(uf).left(1).toUpper() : QString();
    return m.isEmpty() ? QStringLiteral("N") : m;
}

// --- Creation ----------------------------------------------------------------------------------

TfrmContribuinte::TfrmContribuinte(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), m_dm(pDM), m_combos(pCombos)
{
    setObjectName(QStringLiteral("frmContribuinte"));
    setWindowTitle(QStringLiteral(" Contribuinte"));
    m_inscricoes.sqlds.setSQLConnection(&m_dm.sqlCon);
    m_inscricoes.dsp.setDataSet(&m_inscricoes.sqlds);
    m_inscricoes.dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    m_inscricoes.dsp.Options = poAllowCommandText | poUseQuoteChar;
    m_inscricoes.cds.setProvider(&m_inscricoes.dsp);
    m_inscricoes.cds.setCommandText(
        QStringLiteral("select * from INSCRICOESSUBSTITUTAS where CONTRIBUINTE = :Contribuinte order by UF"));
    registraDataSet(m_inscricoes.cds);

    // The shared datasets stay open when the register closes.
    FDeixarCDSAberto = true;
    ligaDataSet(&m_dm.cdsContribuinte);
    DtsContador.setDataSet(&m_dm.cdsContador);
    DtsPerfil.setDataSet(&m_dm.cdsPerfil);
    criaPaginas();
    criaPaginaInscricoes();
    if (m_combos) {
        // The codes the user chooses from a list, each shown beside its meaning.
        const auto da27 = [](const QString &k) { return UFsPorNome().contains(k.toUpper()); };
        const auto naoContador = [](const QString &k) { return k != QLatin1String("900"); };
        const auto contador = [](const QString &k) { return k == QLatin1String("900"); };
        const QString uf = QStringLiteral("CODIGOALFA"), mun = QStringLiteral("CODMUNICIPIO"), num = QStringLiteral("CODIGONUMERICO");
        const QString cod = QStringLiteral("CODIGO"), d = QStringLiteral("DESCRICAO");
        const QList<TDBLookupComboBox *> proprias = ligaLookups(*m_combos, {
            {QStringLiteral("UF"), QStringLiteral("mdtUF"), uf, d, &DtsGenerico, {}, {}, da27},
            {QStringLiteral("COD_MUN"), QStringLiteral("mdtMunicipio"), mun, d, &DtsGenerico, QStringLiteral("UF"), QStringLiteral("UF")},
            {QStringLiteral("IND_PETR"), QStringLiteral("mdtIND_PETR"), cod, d, &DtsGenerico},
            {QStringLiteral("IND_IMUN"), QStringLiteral("mdtInd_Imun"), cod, d, &DtsGenerico},
            {QStringLiteral("COD_ASSIN"), QStringLiteral("mdtDescricao_Funcao"), num, d, &DtsGenerico, {}, {}, naoContador},
            {QStringLiteral("PAIS"), QStringLiteral("mdtPais"), num, d, &DtsGenerico, {}, {}, {}, false},
        });
        const QList<TDBLookupComboBox *> doContador = ligaLookups(*m_combos, {
            {QStringLiteral("UF"), QStringLiteral("mdtUF1"), uf, d, &DtsContador},
            {QStringLiteral("COD_MUN"), QStringLiteral("mdtMunicipio1"), mun, d, &DtsContador, QStringLiteral("UF"), QStringLiteral("UF")},
            {QStringLiteral("COD_ASSIN"), QStringLiteral("mdtDescricao_Funcao"), num, d, &DtsContador, {}, {}, contador},
        }, QStringLiteral("dlcCont"));
        // A UF chosen in its list is left as if typed: the municipality goes when the UF changed.
        if (proprias.value(0))
            connect(proprias.value(0), &TDBLookupComboBox::escolhido, this, [this] { edtUFExit(); });
        if (doContador.value(0))
            connect(doContador.value(0), &TDBLookupComboBox::escolhido, this, [this] { edtContUFExit(); });
    }
    connect(PgcPage, &QTabWidget::currentChanged, this, [this] { PgcPageChange(); });
}

TfrmContribuinte::~TfrmContribuinte() = default;

void TfrmContribuinte::criaPaginas()
{
    const auto editor = [](QWidget *pai, TDataSource *fonte, const char *campo) {
        auto *e = new TDBEdit(TTipoEditor::texto, pai);
        e->setObjectName(QStringLiteral("edt") + QLatin1String(campo));
        e->vincula(fonte, QLatin1String(campo));
        return e;
    };
    const auto linha = [](QFormLayout *f, const QString &rotulo, QWidget *w) { f->addRow(rotulo, w); };

    // Registration data.
    PgcPage->setTabText(PgcPage->indexOf(TshDados), kNomeDados);
    TshDados->setObjectName(QStringLiteral("TshDadosCadastrais"));
    auto *ld = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *painel = new QWidget(TshDados);
    auto *fd = new QFormLayout(painel);
    TDataSource *c = &DtsGenerico;
    linha(fd, QStringLiteral("Nome empresarial"), edtNOME_EMPR = editor(painel, c, "NOME_EMPR"));
    linha(fd, QStringLiteral("Nome fantasia"), edtFANTASIA = editor(painel, c, "FANTASIA"));
    linha(fd, QStringLiteral("CNPJ"), edtCNPJ = editor(painel, c, "CNPJ"));
    linha(fd, QStringLiteral("CPF"), edtCPF = editor(painel, c, "CPF"));
    linha(fd, QStringLiteral("Inscrição estadual"), edtIE = editor(painel, c, "IE"));
    linha(fd, QStringLiteral("Inscrição municipal"), edtIM = editor(painel, c, "IM"));
    linha(fd, QStringLiteral("NIRE"), edtNIRE = editor(painel, c, "NIRE"));
    linha(fd, QStringLiteral("SUFRAMA"), edtSUFRAMA = editor(painel, c, "SUFRAMA"));
    linha(fd, QStringLiteral("UF"), edtUF = editor(painel, c, "UF"));
    linha(fd, QStringLiteral("Município"), edtCOD_MUN = editor(painel, c, "COD_MUN"));
    linha(fd, QStringLiteral("País"), edtPAIS = editor(painel, c, "PAIS"));
    linha(fd, QStringLiteral("Endereço"), edtENDE = editor(painel, c, "ENDE"));
    linha(fd, QStringLiteral("Número"), edtNUM = editor(painel, c, "NUM"));
    linha(fd, QStringLiteral("Complemento"), edtCOMPL = editor(painel, c, "COMPL"));
    linha(fd, QStringLiteral("Bairro"), edtBAIRRO = editor(painel, c, "BAIRRO"));
    edtCEP = new QLineEdit(painel);
    edtCEP_CP = new QLineEdit(painel);
    linha(fd, QStringLiteral("CEP"), edtCEP);
    linha(fd, QStringLiteral("Caixa postal"), edtCP = editor(painel, c, "CP"));
    linha(fd, QStringLiteral("CEP da caixa postal"), edtCEP_CP);
    linha(fd, QStringLiteral("Telefone"), edtFONE = editor(painel, c, "FONE"));
    linha(fd, QStringLiteral("Fax"), edtFAX = editor(painel, c, "FAX"));
    linha(fd, QStringLiteral("Operação com combustível"), edtIND_PETR = editor(painel, c, "IND_PETR"));
    linha(fd, QStringLiteral("Imunidade"), edtIND_IMUN = editor(painel, c, "IND_IMUN"));
    edtCP->setMaxLength(5);
    ld->addWidget(painel);
    auto *grpPerfil = new QGroupBox(QStringLiteral("Perfil Cadastral"), TshDados);
    auto *lp = new QVBoxLayout(grpPerfil);
    grdPerfil = new QTableView(grpPerfil);
    m_modeloPerfil = new TModeloPerfis(&DtsPerfil, grdPerfil);
    grdPerfil->setModel(m_modeloPerfil);
    const auto ocultaChaves = [this] {
        for (int col = 0; col < m_modeloPerfil->columnCount(); ++col)
            if (const TField *f = m_modeloPerfil->fieldAt(col))
                grdPerfil->setColumnHidden(col, TModeloPerfis::oculta(f->FieldName().toUpper()));
    };
    connect(m_modeloPerfil, &QAbstractItemModel::modelReset, grdPerfil, ocultaChaves);
    connect(m_modeloPerfil, &QAbstractItemModel::columnsInserted, grdPerfil, ocultaChaves);
    ocultaChaves();
    ajustaColunasAoConteudo(*grdPerfil);
    lp->addWidget(grdPerfil);
    auto *botoes = new QHBoxLayout;
    btnNovoPerfil = new QPushButton(QStringLiteral("&Novo Perfil"), grpPerfil);
    btnAtualizarPerfil = new QPushButton(QStringLiteral("Atualizar &Perfil"), grpPerfil);
    botoes->addWidget(btnNovoPerfil);
    botoes->addWidget(btnAtualizarPerfil);
    botoes->addStretch();
    lp->addLayout(botoes);
    ld->addWidget(grpPerfil);
    connect(btnNovoPerfil, &QPushButton::clicked, this, [this] { btnNovoPerfilClick(); });

    // Persons responsible.
    TshResponsaveis = new QWidget(PgcPage);
    TshResponsaveis->setObjectName(QStringLiteral("TshResponsaveis"));
    auto *fr = new QFormLayout(TshResponsaveis);
    linha(fr, QStringLiteral("Nome do responsável"), edtNOME_RESP = editor(TshResponsaveis, c, "NOME_RESP"));
    linha(fr, QStringLiteral("CPF do responsável"), edtCPF_RESP = editor(TshResponsaveis, c, "CPF_RESP"));
    linha(fr, QStringLiteral("Código do assinante"), edtCOD_ASSIN = editor(TshResponsaveis, c, "COD_ASSIN"));
    linha(fr, QStringLiteral("E-mail"), edtEMAIL = editor(TshResponsaveis, c, "EMAIL"));

    // The accountant.
    TshContabilistas = new QWidget(PgcPage);
    TshContabilistas->setObjectName(QStringLiteral("TshContabilistas"));
    auto *fc = new QFormLayout(TshContabilistas);
    TDataSource *k = &DtsContador;
    linha(fc, QStringLiteral("Nome"), edtContNOME = editor(TshContabilistas, k, "NOME"));
    linha(fc, QStringLiteral("CPF"), edtContCPF = editor(TshContabilistas, k, "CPF"));
    linha(fc, QStringLiteral("CNPJ"), edtContCNPJ = editor(TshContabilistas, k, "CNPJ"));
    linha(fc, QStringLiteral("CRC"), edtContCRC = editor(TshContabilistas, k, "CRC"));
    linha(fc, QStringLiteral("Código do assinante"), edtContCOD_ASSIN = editor(TshContabilistas, k, "COD_ASSIN"));
    linha(fc, QStringLiteral("Endereço"), edtContENDERECO = editor(TshContabilistas, k, "ENDERECO"));
    linha(fc, QStringLiteral("Número"), edtContNUM = editor(TshContabilistas, k, "NUM"));
    linha(fc, QStringLiteral("Complemento"), edtContCOMPL = editor(TshContabilistas, k, "COMPL"));
    linha(fc, QStringLiteral("Bairro"), edtContBAIRRO = editor(TshContabilistas, k, "BAIRRO"));
    edtContCEP = new QLineEdit(TshContabilistas);
    edtContCEP_CP = new QLineEdit(TshContabilistas);
    linha(fc, QStringLiteral("CEP"), edtContCEP);
    linha(fc, QStringLiteral("Caixa postal"), edtContCP = editor(TshContabilistas, k, "CP"));
    linha(fc, QStringLiteral("CEP da caixa postal"), edtContCEP_CP);
    linha(fc, QStringLiteral("UF"), edtContUF = editor(TshContabilistas, k, "UF"));
    linha(fc, QStringLiteral("Município"), edtContCOD_MUN = editor(TshContabilistas, k, "COD_MUN"));
    linha(fc, QStringLiteral("Telefone"), edtContFONE = editor(TshContabilistas, k, "FONE"));
    linha(fc, QStringLiteral("Fax"), edtContFAX = editor(TshContabilistas, k, "FAX"));
    linha(fc, QStringLiteral("E-mail"), edtContEMAIL = editor(TshContabilistas, k, "EMAIL"));
    edtContCP->setMaxLength(5);
    for (QLineEdit *e : {edtCEP, edtCEP_CP, edtContCEP, edtContCEP_CP})
        e->setMaxLength(8);

    const int depoisDados = PgcPage->indexOf(TshDados) + 1;
    PgcPage->insertTab(depoisDados, TshResponsaveis, kNomeResponsaveis);
    PgcPage->insertTab(depoisDados + 1, TshContabilistas, kNomeContabilistas);
    // The child area of the framework is not used: the profile grid and the accountant have pages here.
    if (Itens.TshFilhos)
        PgcPage->setTabVisible(PgcPage->indexOf(Itens.TshFilhos), false);

    // Leaving an editor stores what it holds.
    const auto aoSair = [this](QLineEdit *e, std::function<void()> f) {
        connect(e, &QLineEdit::editingFinished, this, std::move(f));
    };
    for (QLineEdit *e : {edtCEP, edtCEP_CP, edtContCEP, edtContCEP_CP})
        aoSair(e, [this] { gravaCEPs(); });
    aoSair(edtUF, [this] { edtUFExit(); });
    aoSair(edtContUF, [this] { edtContUFExit(); });
    aoSair(edtNIRE, [this] { edtNIREExit(); });
    DtsGenerico.OnDataChange = [this, anterior = DtsGenerico.OnDataChange](TDataSource &s, TField *f) {
        if (anterior)
            anterior(s, f);
        if (!f)
            mostraCEPs();
    };
    DtsContador.OnDataChange = [this](TDataSource &, TField *f) {
        if (!f)
            mostraCEPs();
    };
}

void TfrmContribuinte::criaPaginaInscricoes()
{
    TshInscricoes = new QWidget(PgcPage);
    TshInscricoes->setObjectName(QStringLiteral("TshInscricoes"));
    auto *l = new QVBoxLayout(TshInscricoes);
    auto *rolagem = new QScrollArea(TshInscricoes);
    rolagem->setWidgetResizable(true);
    grpInscricoes = new QGroupBox(rolagem);
    grpInscricoes->setObjectName(QStringLiteral("grpInscricoes"));
    auto *grade = new QGridLayout(grpInscricoes);
    int i = 0;
    for (const QString &uf : UFsPorNome()) {
        TBlocoUF b;
        b.uf = uf;
        b.grp = new QGroupBox(grpInscricoes);
        b.grp->setObjectName(QStringLiteral("grp") + uf);
        auto *lb = new QHBoxLayout(b.grp);
        b.chk = new QCheckBox(nomeEstado(uf), b.grp);
        b.chk->setObjectName(QStringLiteral("chk") + uf);
        b.dbEdt = new QLineEdit(b.grp);
        b.dbEdt->setObjectName(QStringLiteral("dbEdt") + uf);
        b.dbEdt->setMaxLength(14);
        b.dbEdt->setPlaceholderText(QStringLiteral("IE"));
        b.dbEdt->installEventFilter(this);
        b.dbEdtLogin = new QLineEdit(b.grp);
        b.dbEdtLogin->setObjectName(QStringLiteral("dbEdt") + uf + QStringLiteral("login"));
        b.dbEdtLogin->setMaxLength(25);
        b.dbEdtLogin->setPlaceholderText(QStringLiteral("Login"));
        b.dbEdtSenha = new QLineEdit(b.grp);
        b.dbEdtSenha->setObjectName(QStringLiteral("dbEdt") + uf + QStringLiteral("senha"));
        b.dbEdtSenha->setMaxLength(250);
        b.dbEdtSenha->setEchoMode(QLineEdit::Password);
        b.dbEdtSenha->setPlaceholderText(QStringLiteral("Senha"));
        lb->addWidget(b.chk, 2);
        lb->addWidget(b.dbEdt, 2);
        lb->addWidget(b.dbEdtLogin, 2);
        lb->addWidget(b.dbEdtSenha, 2);
        grade->addWidget(b.grp, i % 14, i / 14);
        ++i;
        Blocos.push_back(b);
    }
    for (TBlocoUF &b : Blocos) {
        QCheckBox *chk = b.chk;
        connect(chk, &QCheckBox::clicked, this, [this, chk] { chkClick(chk); });
        const QString uf = b.uf;
        // Typing replaces the placeholder of a stored password.
        connect(b.dbEdtSenha, &QLineEdit::textEdited, this, [this, uf] {
            if (TBlocoUF *p = bloco(uf))
                p->senhaGuardada = false;
        });
    }
    rolagem->setWidget(grpInscricoes);
    l->addWidget(rolagem);
    grpInscricoes->setEnabled(false);
    // One position to the right of the accountant's page.
    PgcPage->insertTab(PgcPage->indexOf(TshContabilistas) + 1, TshInscricoes, kNomeInscricoes);
}

TBlocoUF *TfrmContribuinte::bloco(const QString &pUF)
{
    for (TBlocoUF &b : Blocos)
        if (b.uf == pUF)
            return &b;
    return nullptr;
}

bool TfrmContribuinte::editando() const { return emEdicao(m_dm.cdsContribuinte); }

QDate TfrmContribuinte::hoje() const { return Hoje ? Hoje() : QDate::currentDate(); }

// --- Showing -----------------------------------------------------------------------------------

void TfrmContribuinte::showEvent(QShowEvent *e)
{
    const bool primeira = !property("mostrado").toBool();
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    setProperty("mostrado", true);
    m_ieFake = false;
    for (TClientDataSet *cds : {&m_dm.cdsContador, &m_dm.cdsPerfil}) {
        cds->Close();
        cds->ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(m_dm.cdsContribuinte.IsEmpty()
                                                                      ? FbValue()
                                                                      : m_dm.cdsContribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).Value());
        cds->Open();
    }
    if (Itens.TshFilhos)
        PgcPage->setTabVisible(PgcPage->indexOf(Itens.TshFilhos), false);
    grpInscricoes->setEnabled(false);
    reabreInscricoes();
    carregaInscricoesSubstitutas();
    m_contadorPreenchido = false;
    if (m_dm.cdsMovimento.Active() && !m_dm.cdsMovimento.IsEmpty())
        m_movimentoAoMostrar = m_dm.cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).Value();
    // The search shows who the taxpayer is and where: codes by their meaning.
    colunasPesquisa({{QStringLiteral("NOME_EMPR"), QStringLiteral("Nome empresarial"), {}},
                     {QStringLiteral("FANTASIA"), QStringLiteral("Nome fantasia"), {}},
                     {QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), {}},
                     {QStringLiteral("CPF"), QStringLiteral("CPF"), {}},
                     {QStringLiteral("IE"), QStringLiteral("Inscrição estadual"), {}},
                     {QStringLiteral("IM"), QStringLiteral("Inscrição municipal"), {}},
                     {QStringLiteral("UF"), QStringLiteral("UF"), {}},
                     {QStringLiteral("COD_MUN"), QStringLiteral("Município"), {}},
                     {QStringLiteral("NOME_RESP"), QStringLiteral("Responsável"), {}}});
    if (TConfigForm *cfg = Configuracoes())
        aplicaCodigoMenu(int(cfg->IDFormularioAux));
    mostraCEPs();
}

void TfrmContribuinte::aplicaCodigoMenu(int pCodigo)
{
    m_codigoMenu = pCodigo;
    switch (pCodigo) {
    case 219: PgcPage->setCurrentWidget(TshResponsaveis); break;
    case 220: PgcPage->setCurrentWidget(TshContabilistas); break;
    case 226: NavItemPesquisarClick(); break;
    case 230: NavItemNovoClick(); break;
    case 304: PgcPage->setCurrentWidget(TshInscricoes); break;
    default: PgcPage->setCurrentWidget(TshDados); break;
    }
}

void TfrmContribuinte::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    if (!e->isAccepted())
        return;
    // The period that was current when the register showed is current again.
    if (!m_movimentoAoMostrar.isNull() && m_dm.cdsMovimento.Active())
        m_dm.cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), m_movimentoAoMostrar);
}

void TfrmContribuinte::PgcPageChange()
{
    if (PgcPage->currentWidget() == TshInscricoes && !editando() && !m_carregando) {
        reabreInscricoes();
        carregaInscricoesSubstitutas();
    }
}

void TfrmContribuinte::mostraCEPs()
{
    const auto mostra = [](QLineEdit *e, const TDataSet &ds, const char *campo) {
        const TField *f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
        e->setText(!f || f->IsNull() || (ds.IsEmpty() && !emEdicao(ds)) ? QString()
                                                                          : QStringLiteral("%1").arg(f->AsInteger(), 8, 10, QLatin1Char('0')));
    };
    mostra(edtCEP, m_dm.cdsContribuinte, "CEP");
    mostra(edtCEP_CP, m_dm.cdsContribuinte, "CEP_CP");
    mostra(edtContCEP, m_dm.cdsContador, "CEP");
    mostra(edtContCEP_CP, m_dm.cdsContador, "CEP_CP");
}

void TfrmContribuinte::gravaCEPs()
{
    const auto grava = [](QLineEdit *e, TDataSet &ds, const char *campo) {
        if (!emEdicao(ds))
            return;
        TField &f = ds.FieldByName(QLatin1String(campo));
        const QString t = e->text().trimmed();
        bool ok = false;
        const int v = t.toInt(&ok);
        if (t.isEmpty() || !ok)
            f.Clear();
        else
            f.setAsInteger(v);
    };
    grava(edtCEP, m_dm.cdsContribuinte, "CEP");
    grava(edtCEP_CP, m_dm.cdsContribuinte, "CEP_CP");
    grava(edtContCEP, m_dm.cdsContador, "CEP");
    grava(edtContCEP_CP, m_dm.cdsContador, "CEP_CP");
}

void TfrmContribuinte::edtNIREExit()
{
    if (!editando())
        return;
    TField &f = m_dm.cdsContribuinte.FieldByName(QStringLiteral("NIRE"));
    if (f.IsNull())
        return;
    QString t = f.AsString();
    t.remove(QLatin1Char(' '));
    f.setAsString(t);
}

void TfrmContribuinte::edtUFExit()
{
    if (!editando())
        return;
    TField &f = m_dm.cdsContribuinte.FieldByName(QStringLiteral("UF"));
    const QString uf = f.AsString().trimmed().toUpper();
    if (f.AsString() != uf)
        f.setAsString(uf);
    ocultaUFPropria(uf, false);
    if (uf != UFAnt)
        m_dm.cdsContribuinte.FieldByName(QStringLiteral("COD_MUN")).Clear();
    UFAnt = uf;
}

void TfrmContribuinte::edtContUFExit()
{
    if (!emEdicao(m_dm.cdsContador))
        return;
    const QString uf = m_dm.cdsContador.FieldByName(QStringLiteral("UF")).AsString().trimmed();
    if (uf != UFAnt2)
        m_dm.cdsContador.FieldByName(QStringLiteral("COD_MUN")).Clear();
    UFAnt2 = uf;
}

// --- States ------------------------------------------------------------------------------------

void TfrmContribuinte::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    if (EmPesquisa || !edtCNPJ)
        return;
    const TDataSetState s = m_dm.cdsContribuinte.State();
    const bool ed = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
    edtCNPJ->setReadOnly(s != TDataSetState::dsInsert);
    edtIE->setReadOnly(s != TDataSetState::dsInsert);
    edtCPF->setReadOnly(true);
    edtPAIS->setReadOnly(true);
    btnNovoPerfil->setEnabled(ed);
    btnAtualizarPerfil->setEnabled(ed && m_dm.cdsPerfil.Active() && !m_dm.cdsPerfil.IsEmpty());
    grdPerfil->setEnabled(ed);
    if (ed)
        UFAnt = m_dm.cdsContribuinte.FieldByName(QStringLiteral("UF")).AsString().trimmed();
}

void TfrmContribuinte::NavItemNovoClick()
{
    m_carregando = true;
    TFrmGenFormManEditOBS::NavItemNovoClick();
    m_carregando = false;
    if (m_dm.cdsContribuinte.State() != TDataSetState::dsInsert)
        return;
    m_dm.cdsContribuinte.FieldByName(QStringLiteral("PAIS")).setAsString(QStringLiteral("Brasil"));
    // A new row gets the print shop's credential as a single blank.
    m_dm.cdsContribuinte.FieldByName(QStringLiteral("CRED")).setAsString(QStringLiteral(" "));
    UFAnt.clear();
    UFAnt2.clear();
    if (!m_dm.cdsContador.Active())
        m_dm.cdsContador.Open();
    m_dm.cdsContador.Append();
    reabreInscricoes();
    carregaInscricoesSubstitutas();
    grpInscricoes->setEnabled(true);
    mostraCEPs();
}

void TfrmContribuinte::NavItemAlterarClick()
{
    if (m_dm.cdsContribuinte.IsEmpty())
        return;
    const QString pagina = PgcPage->currentWidget() == TshPesquisa ? kNomeDados : PgcPage->tabText(PgcPage->currentIndex());
    m_carregando = true;
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    m_carregando = false;
    if (m_dm.cdsContribuinte.State() != TDataSetState::dsEdit)
        return;
    m_dm.cdsContribuinte.FieldByName(QStringLiteral("PAIS")).setAsString(QStringLiteral("Brasil"));
    if (!m_dm.cdsContador.Active())
        m_dm.cdsContador.Open();
    if (m_dm.cdsContador.IsEmpty())
        m_dm.cdsContador.Append();
    else
        m_dm.cdsContador.Edit();
    UFAnt = m_dm.cdsContribuinte.FieldByName(QStringLiteral("UF")).AsString().trimmed();
    UFAnt2 = m_dm.cdsContador.FieldByName(QStringLiteral("UF")).AsString().trimmed();
    QWidget *volta = TshDados;
    for (QWidget *p : {TshResponsaveis, TshContabilistas, TshInscricoes})
        if (PgcPage->tabText(PgcPage->indexOf(p)) == pagina)
            volta = p;
    PgcPage->setCurrentWidget(volta);
    // The profile's indicators on the taxpayer.
    if (m_dm.cdsPerfil.Active() && !m_dm.cdsPerfil.IsEmpty()) {
        TDataSet &p = m_dm.cdsPerfil;
        TDataSet &c = m_dm.cdsContribuinte;
        const TField &iss = p.FieldByName(QStringLiteral("PRF_ISS"));
        const TField &icms = p.FieldByName(QStringLiteral("PRF_ICMS"));
        if (!iss.IsNull() && iss.AsInteger() != 9) {
            c.FieldByName(QStringLiteral("IND_ISS")).setAsInteger(0);
            for (const char *n : {"IND_RT", "IND_ST", "IND_AT"})
                c.FieldByName(QLatin1String(n)).Clear();
            c.FieldByName(QStringLiteral("IND_IPI")).setAsInteger(1);
        }
        if (!icms.IsNull() && icms.AsInteger() != 9)
            c.FieldByName(QStringLiteral("IND_ICMS")).setAsInteger(0);
        if (!icms.IsNull() && icms.AsInteger() == 9)
            c.FieldByName(QStringLiteral("IND_PETR")).setAsInteger(0);
    }
    reabreInscricoes();
    carregaInscricoesSubstitutas();
    grpInscricoes->setEnabled(true);
    mostraCEPs();
}

void TfrmContribuinte::NavItemCancelarClick()
{
    if (editando() && emEdicao(m_dm.cdsContador))
        m_dm.cdsContador.Cancel();
    if (editando() && emEdicao(m_dm.cdsPerfil))
        m_dm.cdsPerfil.Cancel();
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    if (m_dm.cdsPerfil.Active() && m_dm.cdsPerfil.ChangeCount() > 0)
        m_dm.cdsPerfil.CancelUpdates();
    if (m_dm.cdsContador.Active() && m_dm.cdsContador.ChangeCount() > 0)
        m_dm.cdsContador.CancelUpdates();
    if (m_inscricoes.cds.Active() && m_inscricoes.cds.ChangeCount() > 0)
        m_inscricoes.cds.CancelUpdates();
    grpInscricoes->setEnabled(false);
    reabreInscricoes();
    carregaInscricoesSubstitutas();
    mostraCEPs();
}

void TfrmContribuinte::NavItemPesquisarClick()
{
    TFrmGenFormManEditOBS::NavItemPesquisarClick();
}

// --- The confirm check -------------------------------------------------------------------------

void TfrmContribuinte::critica(const QString &pCampo, const QString &pMensagem) { Edicao.AdicionaCriticaPadrao(pCampo, pMensagem); }

std::vector<std::pair<QString, QString>> TfrmContribuinte::Criticas() const
{
    std::vector<std::pair<QString, QString>> out;
    TClientDataSet &c = const_cast<TClientDataSet &>(Edicao.dmCriticas);
    if (!c.Active())
        return out;
    const TBookmark bm = c.GetBookmark();
    for (c.First(); !c.Eof(); c.Next())
        out.emplace_back(c.FieldByName(QStringLiteral("campo")).AsString(), c.FieldByName(QStringLiteral("mensagem")).AsString());
    if (bm.isValid() && c.BookmarkValid(bm))
        c.GotoBookmark(bm);
    return out;
}

bool TfrmContribuinte::ufNaLista(const QString &pUF, bool pSo27) const
{
    const QString uf = pUF.trimmed().toUpper();
    if (uf.size() == 2 && UFsPorNome().contains(uf))
        return true;
    if (pSo27 || !m_combos || uf.isEmpty())
        return false;
    // The accountant's list holds every code of the lookup list, whatever another form filtered.
    const TMemData *l = m_combos->Lista(QStringLiteral("mdtUF"));
    return l && l->ContemSemFiltro({QStringLiteral("CODIGOALFA")}, {uf});
}

bool TfrmContribuinte::municipioNaLista(const QString &pUF, const QString &pCodigo) const
{
    if (!m_combos)
        return true;
    const QString codigo = pCodigo.trimmed();
    if (codigo.isEmpty())
        return false;
    // The whole list: another form (the period's identification) may have filtered it to a state.
    const TMemData *l = m_combos->Lista(QStringLiteral("mdtMunicipio"));
    return l && l->ContemSemFiltro({QStringLiteral("UF"), QStringLiteral("CODMUNICIPIO")}, {pUF, codigo});
}

bool TfrmContribuinte::funcaoNaLista(const QString &pCodigo)
{
    if (!m_combos)
        return true;
    // Searched in the whole list, leaving the page's filter as it is.
    const TMemData *l = m_combos->Lista(QStringLiteral("mdtDescricao_Funcao"));
    return l && l->ContemSemFiltro({QStringLiteral("CODIGONUMERICO")}, {pCodigo});
}

bool TfrmContribuinte::ValidaCadastroContribuinte()
{
    Edicao.ReabreCriticas();
    TDataSet &c = m_dm.cdsContribuinte;
    TDataSet &k = m_dm.cdsContador;
    const auto campo = [&c](const char *n) -> TField & { return c.FieldByName(QLatin1String(n)); };
    const auto texto = [&c](const char *n) { return c.FieldByName(QLatin1String(n)).AsString().trimmed(); };
    const auto textoK = [&k](const char *n) { return k.Active() ? k.FieldByName(QLatin1String(n)).AsString().trimmed() : QString(); };
    const QString ie = texto("IE");
    const QString uf = texto("UF").toUpper();
    const QString lenMsg = QStringLiteral("A quantidade de caracteres é inferior à mínima requerida.");
    const QString zeroMsg = QStringLiteral("Este campo deve ter um conteúdo diferente de '00000000'.");

    // 1-3
    if (texto("NOME_EMPR").isEmpty())
        critica(QStringLiteral("Nome da Empresa"), QStringLiteral("O Nome da Empresa precisa ser preenchido"));
    if (texto("CNPJ").isEmpty())
        critica(QStringLiteral("CNPJ"), QStringLiteral("O CNPJ precisa ser preenchido"));
    m_ieFake = false;
    if (!ie.isEmpty()) {
        m_ieFake = TDM::IEFake(ie, uf);
        if (!m_ieFake && !validaInscricaoEstadual(uf, ie))
            critica(QStringLiteral("Inscrição Estadual"),
                    QStringLiteral("O conteúdo informado não atende a regra de formatação deste campo"));
    } else {
        critica(QStringLiteral("Inscrição Estadual"), QStringLiteral("A Inscrição Estadual precisa ser preenchida"));
    }
    // 4-5: the postal codes by the text typed.
    if (campo("CEP").IsNull()) {
        critica(QStringLiteral("CEP"), QStringLiteral("Este campo não pode ser nulo."));
    } else {
        if (edtCEP->text().trimmed().size() <= 7)
            critica(QStringLiteral("CEP"), lenMsg);
        if (campo("CEP").AsInteger() == 0)
            critica(QStringLiteral("CEP"), zeroMsg);
    }
    if (!campo("CEP_CP").IsNull()) {
        if (edtCEP_CP->text().trimmed().size() <= 7)
            critica(QStringLiteral("CEP Caixa Postal"), lenMsg);
        if (campo("CEP_CP").AsInteger() == 0)
            critica(QStringLiteral("CEP Caixa Postal"), zeroMsg);
    }
    // 6-9
    if (!texto("IM").isEmpty() && texto("IM").size() < 4)
        critica(QStringLiteral("Inscrição Municipal"), QStringLiteral("A quantidade de caracteres é inferior a mínima requerida(4)."));
    if (texto("ENDE").isEmpty())
        critica(QStringLiteral("Endereço"), QStringLiteral("O Endereço precisa ser preenchido"));
    if (texto("NUM").isEmpty())
        critica(QStringLiteral("Número"), QStringLiteral("O Número do Endereço precisa ser preenchido"));
    if (texto("BAIRRO").isEmpty())
        critica(QStringLiteral("Bairro"), QStringLiteral("O Bairro precisa ser preenchido"));
    if (m_contadorPreenchido && texto("COD_MUN").isEmpty())
        critica(QStringLiteral("Município"), QStringLiteral("O Município precisa ser preenchido"));
    if (!texto("NIRE").isEmpty() && texto("NIRE").size() < 11)
        critica(QStringLiteral("NIRE"), QStringLiteral("A quantidade de caracteres é inferior a mínima requerida (11)"));
    // 10
    if (uf.isEmpty())
        critica(QStringLiteral("UF"), QStringLiteral("A UF - Unidade Federativa precisa ser preenchida"));
    if (texto("PAIS").isEmpty())
        critica(QStringLiteral("País"), QStringLiteral("O País precisa ser preenchido"));
    if (texto("NOME_RESP").isEmpty())
        critica(QStringLiteral("Nome do Responsável"), QStringLiteral("O Nome do Responsável precisa ser preenchido"));
    if (texto("NOME_RESP").size() < 8)
        critica(QStringLiteral("Nome do Responsável"), QStringLiteral("A quantidade de caracteres é inferior à mínima requerida (8)."));
    if (texto("CPF_RESP").isEmpty())
        critica(QStringLiteral("CPF"), QStringLiteral("O CPF do Responsável precisa ser preenchido"));
    if (texto("FONE").isEmpty())
        critica(QStringLiteral("Telefone"), QStringLiteral("O Telefone do Contribuinte em Dados cadastrais precisa ser preenchido"));
    if (texto("IND_PETR").isEmpty())
        critica(QStringLiteral("Operação com Combustível"), QStringLiteral("O marcador de Operação com Combustível precisa ser preenchido"));
    if (texto("IND_IMUN").isEmpty())
        critica(QStringLiteral("Imunidade"), QStringLiteral("O marcador de Imunidade precisa ser preenchido"));
    // 11: the home state's nine-digit inscription.
    if (uf == QLatin1String("DV") && !texto("CNPJ").isEmpty() && !validaIENoveDigitos(ie))
        critica(QStringLiteral("Inscrição Estadual"), QStringLiteral("A Inscrição Estadual informada é inválida"));
    // 12
    if (!m_ieFake) {
        const QString cnpj = texto("CNPJ"), cpf = texto("CPF"), cpfResp = texto("CPF_RESP");
        if (!cnpj.isEmpty() && !(numerico(cnpj) && validaCNPJ(cnpj)))
            critica(QStringLiteral("CNPJ"), QStringLiteral("O CNPJ informado é inválido"));
        if (!cpf.isEmpty() && !(numerico(cpf) && validaCPF(cpf)))
            critica(QStringLiteral("CPF"), QStringLiteral("O CPF do Contribuinte que foi informado é inválido"));
        if (!cpfResp.isEmpty() && !(numerico(cpfResp) && validaCPF(cpfResp)))
            critica(QStringLiteral("CPF"), QStringLiteral("O CPF do Responsável que foi informado é inválido"));
    }
    // 13: the inscription belongs to one taxpayer only.
    if (!ie.isEmpty()) {
        trabalho::TComando cmd(m_dm.sqlCon);
        const bool edicao = c.State() == TDataSetState::dsEdit;
        const FbValue n = edicao ? cmd.valor(QStringLiteral("select count(*) from CONTRIBUINTE where IE = :IE and CONTRIBUINTE <> :C"),
                                             {{"IE", ie}, {"C", campo("CONTRIBUINTE").Value()}})
                                 : cmd.valor(QStringLiteral("select count(*) from CONTRIBUINTE where IE = :IE"), {{"IE", ie}});
        if (n.toInt64() > 0)
            critica(QStringLiteral("Inscrição Estadual"), QStringLiteral("Inscrição Estadual já cadastrada!"));
    }
    // 14-15: the lists.
    if (!ufNaLista(uf, true))
        critica(QStringLiteral("UF"), QStringLiteral("A UF - Unidade Federativa é inválida. Selecione uma opção da lista."));
    if (!municipioNaLista(uf, texto("COD_MUN")))
        critica(QStringLiteral("Município"), QStringLiteral("O Município informado é inválido. Selecione uma opção da lista."));
    if (m_contadorPreenchido && !textoK("UF").isEmpty() && !ufNaLista(textoK("UF"), false))
        critica(QStringLiteral("UF"),
                QStringLiteral("A UF - Unidade Federativa no Endereço do Contabilista é inválida. Selecione uma opção da lista."));
    if (!textoK("COD_MUN").isEmpty() && !municipioNaLista(textoK("UF"), textoK("COD_MUN")))
        critica(QStringLiteral("Município"),
                QStringLiteral("O Município informado no Endereço do Contabilista é inválido. Selecione uma opção da lista."));
    // 16
    const QString assin = texto("COD_ASSIN");
    if (assin.isEmpty() || assin == QLatin1String("0") || !funcaoNaLista(assin))
        critica(QStringLiteral("Código do Assinante"),
                QStringLiteral("O Código do Assinante informado em Responsável é inválido. Selecione uma opção da lista."));
    // 17: the accountant, once any of its fields is filled.
    if (m_contadorPreenchido) {
        const TField &assinK = k.FieldByName(QStringLiteral("COD_ASSIN"));
        if (assinK.IsNull() || assinK.AsString().trimmed() != QLatin1String("900"))
            critica(QStringLiteral("Código do Assinante"),
                    QStringLiteral("O Código do Assinante informado em Contabilista é inválido. Selecione uma opção da lista."));
        if (textoK("NOME").isEmpty())
            critica(QStringLiteral("Nome"), QStringLiteral("O Nome do contador precisa ser preenchido"));
        const auto cep = [&](const char *n, QLineEdit *e, const QString &rotulo) {
            const TField &f = k.FieldByName(QLatin1String(n));
            if (f.IsNull())
                return;
            if (e->text().trimmed().size() <= 7)
                critica(rotulo, lenMsg);
            if (f.AsInteger() == 0)
                critica(rotulo, zeroMsg);
        };
        cep("CEP", edtContCEP, QStringLiteral("CEP"));
        cep("CEP_CP", edtContCEP_CP, QStringLiteral("CEP Caixa Postal"));
        if (textoK("CPF").isEmpty())
            critica(QStringLiteral("CPF"), QStringLiteral("O CPF do contador precisa ser preenchido"));
        if (textoK("CRC").isEmpty())
            critica(QStringLiteral("CRC"), QStringLiteral("O CRC do contador precisa ser preenchido"));
        if (textoK("UF").isEmpty())
            critica(QStringLiteral("UF"), QStringLiteral("A UF do contador precisa ser preenchida"));
        if (textoK("FONE").isEmpty())
            critica(QStringLiteral("Telefone"), QStringLiteral("O telefone do contador precisa ser preenchido"));
        if (textoK("COD_MUN").isEmpty())
            critica(QStringLiteral("Município"), QStringLiteral("O município do contador precisa ser preenchido"));
        if (!m_ieFake) {
            const QString cpf = textoK("CPF"), crc = textoK("CRC"), cnpj = textoK("CNPJ");
            if (!cpf.isEmpty() && !(numerico(cpf) && validaCPF(cpf)))
                critica(QStringLiteral("CPF"), QStringLiteral("O CPF do contador que foi informado é inválido"));
            if (!crc.isEmpty() && !crcValido(crc))
                critica(QStringLiteral("CRC"), QStringLiteral("O CRC do contador que foi informado é inválido"));
            if (!cnpj.isEmpty() && !(numerico(cnpj) && validaCNPJ(cnpj)))
                critica(QStringLiteral("CNPJ"), QStringLiteral("O CNPJ do contador que foi informado é inválido"));
        }
    }
    // 18
    gravaInscricoesSubstitutas();
    validaInscricoesSubstitutas();
    // 19
    fManutencaoValida = Edicao.dmCriticas.IsEmpty();
    if (!fManutencaoValida) {
        MessageBox(this, QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."),
                   QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
        PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
    }
    return fManutencaoValida;
}

// --- Confirmation --------------------------------------------------------------------------------

void TfrmContribuinte::perfilSTDADoMes(QDate pInicio)
{
    TClientDataSet &p = m_dm.cdsPerfil;
    if (!p.Active())
        p.Open();
    const QDate inicio(pInicio.year(), pInicio.month(), 1);
    const QDate fim(inicio.year(), inicio.month(), inicio.daysInMonth());
    bool achou = false;
    for (p.First(); !p.Eof(); p.Next()) {
        const TField &di = p.FieldByName(QStringLiteral("DATA_INICIAL"));
        const TField &df = p.FieldByName(QStringLiteral("DATA_FINAL"));
        if (!di.IsNull() && !df.IsNull() && di.Value().toDate() <= inicio && df.Value().toDate() >= fim
            && !p.FieldByName(QStringLiteral("PERFIL")).AsString().trimmed().isEmpty()) {
            achou = true;
            break;
        }
    }
    QString letras;
    if (achou) {
        letras = p.FieldByName(QStringLiteral("PERFIL")).AsString().trimmed();
        p.Edit();
    } else {
        p.Append();
    }
    if (letras.isEmpty())
        letras = QStringLiteral("h");
    p.FieldByName(QStringLiteral("DATA_INICIAL")).setValue(FbValue(inicio));
    p.FieldByName(QStringLiteral("DATA_FINAL")).setValue(FbValue(fim));
    p.FieldByName(QStringLiteral("PERFIL")).setAsString(letras);
    p.FieldByName(QStringLiteral("COD_BF_ICMS")).setAsInteger(1);
    p.FieldByName(QStringLiteral("PRF_ISS")).setAsInteger(9);
    p.FieldByName(QStringLiteral("PRF_ICMS")).setAsInteger(0);
    for (const char *n : {"PRF_RIDF", "PRF_LMC", "PRF_RV", "PRF_RUDF", "PRF_RI"})
        p.FieldByName(QLatin1String(n)).Clear();
    p.Post();
}

bool TfrmContribuinte::gravaTudo()
{
    TClientDataSet &c = m_dm.cdsContribuinte;
    try {
        {
            SemEvento a(c, &TDataSet::AfterPost);
            SemEvento b(c, &TDataSet::AfterScroll);
            if (emEdicao(m_dm.cdsContador))
                m_dm.cdsContador.Post();
            if (emEdicao(c))
                c.Post();
            std::vector<TClientDataSet *> lista{&c, &m_dm.cdsPerfil, &m_dm.cdsContador, &m_inscricoes.cds};
            gravaDataSetsVetor(m_dm.sqlCon, lista, false, QStringList());
        }
    } catch (const TavirError &e) {
        // Nothing was written: the rows go back to edit with what was typed.
        if (!emEdicao(c))
            c.Edit();
        if (m_dm.cdsContador.Active() && !emEdicao(m_dm.cdsContador)) {
            if (m_dm.cdsContador.IsEmpty())
                m_dm.cdsContador.Append();
            else
                m_dm.cdsContador.Edit();
        }
        MessageBox(this, QStringLiteral("Erro ao salvar registro de ") + QApplication::applicationDisplayName() +
                             QStringLiteral(" !\r\n") + e.message(),
                   QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return false;
    }
    return true;
}

void TfrmContribuinte::NavItemConfirmarClick()
{
    if (!editando())
        return;
    TDataSet &c = m_dm.cdsContribuinte;
    TDataSet &k = m_dm.cdsContador;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Volta cursor{[] { QApplication::restoreOverrideCursor(); }};
    // 1
    const auto cheio = [&k](const char *n) { return k.Active() && !k.FieldByName(QLatin1String(n)).AsString().trimmed().isEmpty(); };
    m_contadorPreenchido = k.Active() && (!k.FieldByName(QStringLiteral("COD_ASSIN")).IsNull() || cheio("NOME") || cheio("CEP")
                                          || cheio("CEP_CP") || cheio("CPF") || cheio("CRC") || cheio("UF") || cheio("FONE")
                                          || cheio("COD_MUN") || cheio("CNPJ"));
    QWidget *pagina = PgcPage->currentWidget();
    // 2
    for (const char *n : {"IND_EC", "IND_ISS", "IND_RT", "IND_ICMS", "IND_ST", "IND_AT", "IND_IPI", "IND_RI"})
        c.FieldByName(QLatin1String(n)).Clear();
    for (const char *n : {"IND_PETR", "IND_IMUN", "IND_QAF", "IND_REC"})
        c.FieldByName(QLatin1String(n)).setAsInteger(1);
    // 3: what is still being typed.
    gravaCEPs();
    edtNIREExit();
    // 4
    if (!ValidaCadastroContribuinte())
        return;
    const bool novo = c.State() == TDataSetState::dsInsert;
    // 5: a new taxpayer's STDA profile for the current month, saved with it.
    if (novo)
        perfilSTDADoMes(hoje());
    trabalho::TComando cmd(m_dm.sqlCon);
    const bool primeiro = cmd.valor(QStringLiteral("SELECT count(*) as total FROM CONTRIBUINTE")).toInt64() == 0;
    const QString uf = c.FieldByName(QStringLiteral("UF")).AsString().trimmed();
    if (!gravaTudo())
        return;
    // 7
    PgcPage->setCurrentWidget(pagina == TshResponsaveis || pagina == TshContabilistas ? pagina : TshDados);
    grpInscricoes->setEnabled(false);
    RegulaBotoes(1);
    dtsGenericoStateChange();
    // 8
    if (primeiro)
        m_dm.AtualizarUFOrigemTavirIni(uf);
    reabrePerfil();
    reabreInscricoes();
    carregaInscricoesSubstitutas();
    mostraCEPs();
    restauraFiltros();
}

void TfrmContribuinte::reabrePerfil()
{
    for (TClientDataSet *cds : {&m_dm.cdsPerfil, &m_dm.cdsContador}) {
        if (cds->ChangeCount() > 0)
            continue;
        cds->Close();
        cds->ParamByName(QStringLiteral("CONTRIBUINTE"))
            .setValue(m_dm.cdsContribuinte.IsEmpty() ? FbValue() : m_dm.cdsContribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).Value());
        cds->Open();
    }
}

void TfrmContribuinte::btnNovoPerfilClick()
{
    if (!editando())
        return;
    const QString ie = m_dm.cdsContribuinte.FieldByName(QStringLiteral("IE")).AsString().trimmed();
    if (ie.isEmpty()) {
        MessageBox(this, QStringLiteral("Para obter um novo perfil, é necessário informar a inscrição estadual."), QString(),
                   TIconeMensagem::Erro);
        return;
    }
    if (!ufNaLista(m_dm.cdsContribuinte.FieldByName(QStringLiteral("UF")).AsString(), true)) {
        MessageBox(this, QStringLiteral("Para obter um novo perfil, é necessário informar uma UF válida."), QString(), TIconeMensagem::Erro);
        return;
    }
    trabalho::TComando cmd(m_dm.sqlCon);
    const bool edicao = m_dm.cdsContribuinte.State() == TDataSetState::dsEdit;
    const FbValue n = edicao ? cmd.valor(QStringLiteral("select count(*) from CONTRIBUINTE where IE = :IE and CONTRIBUINTE <> :C"),
                                         {{"IE", ie}, {"C", m_dm.cdsContribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).Value()}})
                             : cmd.valor(QStringLiteral("select count(*) from CONTRIBUINTE where IE = :IE"), {{"IE", ie}});
    if (n.toInt64() > 0) {
        MessageBox(this, QStringLiteral("Inscrição Estadual já cadastrada."), QString(), TIconeMensagem::Erro);
        return;
    }
    const QString periodo = PerguntaPeriodoNovoPerfil()(this);
    if (periodo.size() != 6)
        return;
    // The typed month's profile, written with the taxpayer when it is confirmed.
    perfilSTDADoMes(QDate(periodo.mid(2).toInt(), periodo.left(2).toInt(), 1));
}

void TfrmContribuinte::preencheDadosBaixados(const TDadosCadastraisBaixados &pDados)
{
    if (!editando())
        NavItemNovoClick();
    if (m_dm.cdsContribuinte.State() != TDataSetState::dsInsert)
        return;
    static const QStringList kContribuinte = {
        QStringLiteral("NOME_EMPR"), QStringLiteral("FANTASIA"), QStringLiteral("CNPJ"), QStringLiteral("CPF"), QStringLiteral("UF"),
        QStringLiteral("IE"), QStringLiteral("COD_MUN"), QStringLiteral("IM"), QStringLiteral("SUFRAMA"), QStringLiteral("PAIS"),
        QStringLiteral("NOME_RESP"), QStringLiteral("CPF_RESP"), QStringLiteral("COD_ASSIN"), QStringLiteral("CEP"), QStringLiteral("ENDE"),
        QStringLiteral("NUM"), QStringLiteral("COMPL"), QStringLiteral("BAIRRO"), QStringLiteral("CEP_CP"), QStringLiteral("CP"),
        QStringLiteral("FONE"), QStringLiteral("FAX"), QStringLiteral("EMAIL")};
    static const QStringList kContador = {
        QStringLiteral("NOME"), QStringLiteral("CNPJ"), QStringLiteral("CPF"), QStringLiteral("CRC"), QStringLiteral("CEP"),
        QStringLiteral("ENDERECO"), QStringLiteral("NUM"), QStringLiteral("COMPL"), QStringLiteral("BAIRRO"), QStringLiteral("UF"),
        QStringLiteral("COD_MUN"), QStringLiteral("CEP_CP"), QStringLiteral("CP"), QStringLiteral("FONE"), QStringLiteral("FAX"),
        QStringLiteral("EMAIL")};
    for (const auto &[nome, valor] : pDados.Contribuinte)
        if (kContribuinte.contains(nome))
            m_dm.cdsContribuinte.FieldByName(nome).setValue(valor);
    for (const auto &[nome, valor] : pDados.Contador)
        if (kContador.contains(nome))
            m_dm.cdsContador.FieldByName(nome).setValue(valor);
    if (!m_dm.cdsContador.FieldByName(QStringLiteral("NOME")).AsString().trimmed().isEmpty())
        m_dm.cdsContador.FieldByName(QStringLiteral("COD_ASSIN")).setAsInteger(900);
    UFAnt = m_dm.cdsContribuinte.FieldByName(QStringLiteral("UF")).AsString().trimmed();
    ocultaUFPropria(UFAnt, false);
    mostraCEPs();
}

bool TfrmContribuinte::temAlteracaoPendente() const
{
    return editando();
}

TRespostaMensagem TfrmContribuinte::perguntaRegistroPendente()
{
    return MessageBox(this, QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?"),
                      QApplication::applicationDisplayName(), TIconeMensagem::Pergunta, TBotoesMensagem::SimNaoCancelar);
}

void TfrmContribuinte::NavItemFecharClick()
{
    if (!editando()) {
        TFrmGenFormManEditOBS::NavItemFecharClick();
        return;
    }
    const TRespostaMensagem r = perguntaRegistroPendente();
    if (r == TRespostaMensagem::Sim) {
        NavItemConfirmarClick();
        if (editando())
            return;
        TFrmGenFormManEditOBS::NavItemFecharClick();
    } else if (r == TRespostaMensagem::Nao) {
        NavItemCancelarClick();
        TFrmGenFormManEditOBS::NavItemFecharClick();
    }
}

// --- Deletion ------------------------------------------------------------------------------------

void TfrmContribuinte::NavItemExcluirClick()
{
    TClientDataSet &c = m_dm.cdsContribuinte;
    if (!c.Active() || c.IsEmpty() || editando())
        return;
    if (!Pergunta(this, QStringLiteral("Confirma exclusão deste registro?"), QApplication::applicationDisplayName()))
        return;
    const int chave = c.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
    std::vector<int> novos;
    bool outros = false;
    trabalho::TComando cmd(m_dm.sqlCon);
    cmd.linhas(QStringLiteral("select MOVIMENTO, STATUS from MOVIMENTO where CONTRIBUINTE = :C order by MOVIMENTO"), {{"C", chave}},
               [&](const TDataSet &l) {
                   if (l.FieldByName(QStringLiteral("STATUS")).AsString().trimmed() == QLatin1String("N"))
                       novos.push_back(l.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger());
                   else
                       outros = true;
               });
    // Checked before anything goes: a refused deletion keeps every period.
    if (outros) {
        MessageBox(this, QStringLiteral("Contribuinte não pode ser removido. Existe movimento para o mesmo ! "), QStringLiteral("Erro"),
                   TIconeMensagem::Erro);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Volta cursor{[] { QApplication::restoreOverrideCursor(); }};
    const int linha = c.RecNo();
    try {
        excluiComPeriodosNovos(chave, novos);
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Não foi possível excluir o registro.\r\n") + e.message(), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
        return;
    }
    if (m_dm.cdsMovimento.Active()) {
        m_dm.cdsMovimento.Close();
        m_dm.cdsMovimento.Open();
    }
    {
        SemEvento s(c, &TDataSet::AfterScroll);
        c.Close();
        c.Open();
    }
    if (!c.IsEmpty())
        c.setRecNo(std::min(linha, c.RecordCount()));
    if (c.AfterScroll)
        c.AfterScroll(c);
    reabrePerfil();
    reabreInscricoes();
    carregaInscricoesSubstitutas();
    mostraCEPs();
    if (c.IsEmpty()) {
        for (QAction *a : {NavItemExcluir, NavItemPesquisar, NavItemSelecionar, NavItemAlterar})
            a->setEnabled(false);
    }
}

void TfrmContribuinte::excluiComPeriodosNovos(int pContribuinte, const std::vector<int> &pPeriodos)
{
    // The period tables: the layout's, then the engine's own.
    QStringList tabelas;
    if (const TContextoZET *ctx = m_dm.Contexto()) {
        const TTabelas &t = ctx->Tabelas();
        for (int i = 0; i < t.Count(); ++i)
            if (t.getItem(i)->Tipo == 1) {
                const QString nome = t.getItem(i)->NomeCompleto().toUpper();
                if (isLayoutIdentifier(nome) && !tabelas.contains(nome))
                    tabelas.append(nome);
            }
    }
    for (const QString &t : TOperacoesMovimento::tabelasDoMotor())
        if (!tabelas.contains(t))
            tabelas.append(t);
    tabelas.append(QStringLiteral("CFOPDIARIO"));

    QStringList pastas;
    {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        internal::Gravacao g(tr, AntesDeExcluir);
        for (int m : pPeriodos) {
            const internal::Colunas l = g.linha(QStringLiteral("select PERIODO_FISCAL, DATA_FINAL from MOVIMENTO where MOVIMENTO = :M"),
                                                {{QStringLiteral("M"), m}});
            if (!l.empty())
                pastas.append(m_dm.PastaDoMovimento(m, l[0].second.toText().trimmed(),
                                                    l[1].second.isNull() ? QDate() : l[1].second.toDate()));
            for (const QString &t : tabelas)
                if (g.temTabela(t) && g.temColuna(t, QStringLiteral("T000_MOVIMENTO")))
                    g.executa(t, QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(t), {{QStringLiteral("M"), m}});
            const TTabelaAutoIncremento &gerador = m_dm.GeradorChaves();
            checkSchemaIdentifier(gerador.NomeTabela.toUpper());
            checkSchemaIdentifier(gerador.NomeCampoTabela.toUpper());
            const QString prefixo = internal::p7(m);
            QStringList contadores;
            {
                FbStatement stmt(tr, QStringLiteral("select distinct %1 from %2 where %1 starting with :P")
                                         .arg(gerador.NomeCampoTabela, gerador.NomeTabela));
                stmt.setParameter(QStringLiteral("P"), prefixo);
                FbResultSet rs = stmt.openCursor(tr);
                while (rs.next()) {
                    const QString nome = rs.asText(0);
                    if (nome.size() > prefixo.size() && !nome.at(prefixo.size()).isDigit())
                        contadores.append(nome);
                }
            }
            for (const QString &nome : contadores)
                g.executa(gerador.NomeTabela,
                          QStringLiteral("delete from %1 where %2 = :T").arg(gerador.NomeTabela, gerador.NomeCampoTabela),
                          {{QStringLiteral("T"), nome}});
            g.executa(QStringLiteral("MOVIMENTO"), QStringLiteral("delete from MOVIMENTO where MOVIMENTO = :M"), {{QStringLiteral("M"), m}});
        }
        for (const char *t : {"INSCRICOESSUBSTITUTAS", "CONTADOR", "PERFIL", "CONTRIBUINTE"})
            g.executa(QLatin1String(t), QStringLiteral("delete from %1 where CONTRIBUINTE = :C").arg(QLatin1String(t)),
                      {{QStringLiteral("C"), pContribuinte}});
        tr.commit();
    }
    // The folders once the rows are gone for good.
    for (const QString &p : pastas)
        if (!p.isEmpty() && QFileInfo::exists(p))
            QDir(p).removeRecursively();
}

// --- Registrations in other states -----------------------------------------------------------------

bool TfrmContribuinte::teclaAceitaNaIE(QChar pTecla)
{
    const char16_t u = pTecla.unicode();
    return !((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'));
}

bool TfrmContribuinte::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress)
        for (const TBlocoUF &b : Blocos)
            if (o == b.dbEdt) {
                const QString t = static_cast<QKeyEvent *>(e)->text();
                if (t.size() == 1 && !teclaAceitaNaIE(t.front()))
                    return true;
                break;
            }
    return TFrmGenFormManEditOBS::eventFilter(o, e);
}

void TfrmContribuinte::reabreInscricoes()
{
    TClientDataSet &i = m_inscricoes.cds;
    if (i.Active() && i.ChangeCount() > 0 && editando())
        return;
    i.Close();
    m_inscricoes.sqlds.Close();
    const TDataSet &c = m_dm.cdsContribuinte;
    i.ParamByName(QStringLiteral("Contribuinte"))
        .setValue(c.Active() && (!c.IsEmpty() || emEdicao(c)) ? c.FieldByName(QStringLiteral("CONTRIBUINTE")).Value() : FbValue(-1));
    i.Open();
}

void TfrmContribuinte::chkClick(QCheckBox *Sender)
{
    if (!Sender)
        return;
    chkClickUF(Sender->objectName().mid(3, 2), false);
}

void TfrmContribuinte::chkClickUF(const QString &uf, bool ForcarFalso)
{
    TBlocoUF *b = bloco(uf);
    if (!b)
        return;
    if (ForcarFalso) {
        const QSignalBlocker s(b->chk);
        b->chk->setChecked(false);
    }
    const bool marcado = b->chk->isChecked();
    b->dbEdt->setEnabled(marcado);
    const QString m = mecanismo(uf);
    const bool semCredenciais = m == QLatin1String("C") || m == QLatin1String("N");
    b->dbEdtLogin->setEnabled(!semCredenciais && marcado);
    b->dbEdtSenha->setEnabled(!semCredenciais && marcado);
    if (marcado) {
        b->dbEdt->setFocus();
    } else {
        b->dbEdt->clear();
        b->dbEdtLogin->clear();
        b->dbEdtSenha->clear();
        b->senhaGuardada = false;
    }
}

void TfrmContribuinte::ocultaUFPropria(const QString &uf, bool todas)
{
    for (TBlocoUF &b : Blocos) {
        if (todas)
            b.grp->setVisible(true);
        if (b.uf != uf) {
            b.grp->setVisible(true);
            b.chk->setVisible(true);
            continue;
        }
        if (!todas)
            chkClickUF(b.uf, true);
        b.chk->setVisible(false);
        b.grp->setVisible(false);
    }
}

void TfrmContribuinte::carregaInscricoesSubstitutas()
{
    m_carregando = true;
    Volta fim{[this] { m_carregando = false; }};
    for (TBlocoUF &b : Blocos) {
        const QSignalBlocker s(b.chk);
        b.chk->setChecked(false);
        for (QLineEdit *e : {b.dbEdt, b.dbEdtLogin, b.dbEdtSenha}) {
            e->setEnabled(false);
            e->clear();
        }
        b.grp->setEnabled(false);
        b.senhaGuardada = false;
    }
    try {
        TClientDataSet &i = m_inscricoes.cds;
        if (!i.Active())
            reabreInscricoes();
        const TDataSet &c = m_dm.cdsContribuinte;
        ocultaUFPropria(c.Active() && (!c.IsEmpty() || emEdicao(c)) ? c.FieldByName(QStringLiteral("UF")).AsString().trimmed() : QString(),
                        true);
        for (i.First(); !i.Eof(); i.Next()) {
            TBlocoUF *b = bloco(i.FieldByName(QStringLiteral("UF")).AsString().trimmed());
            if (!b)
                continue;
            const QSignalBlocker s(b->chk);
            b->chk->setChecked(true);
            b->grp->setEnabled(true);
            b->dbEdt->setEnabled(true);
            b->dbEdt->setText(i.FieldByName(QStringLiteral("IE_ST")).AsString());
            if (mecanismo(b->uf) == QLatin1String("L")) {
                b->dbEdtLogin->setEnabled(true);
                b->dbEdtSenha->setEnabled(true);
                b->dbEdtLogin->setText(i.FieldByName(QStringLiteral("LOGIN_UF")).AsString());
                // The stored password never reaches the editor: a placeholder stands for it.
                const bool guardada = !i.FieldByName(QStringLiteral("SENHA_UF")).AsString().isEmpty();
                b->dbEdtSenha->setText(guardada ? kSenhaGuardada : QString());
                b->senhaGuardada = guardada;
            }
        }
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro ao atualização UF´s Substitutos") + QStringLiteral("\r\n") + e.message(), QString(),
                   TIconeMensagem::Erro);
    }
    for (TBlocoUF &b : Blocos)
        b.grp->setEnabled(true);
}

void TfrmContribuinte::gravaInscricoesSubstitutas()
{
    TClientDataSet &i = m_inscricoes.cds;
    try {
        if (!i.Active())
            reabreInscricoes();
        const FbValue chave = m_dm.cdsContribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).Value();
        for (TBlocoUF &b : Blocos) {
            const bool existe = i.Locate(QStringLiteral("UF"), FbValue(b.uf));
            if (b.chk->isChecked()) {
                const QString ie = b.dbEdt->text().trimmed();
                if (ie.isEmpty()) {
                    critica(kCampoSubstituta, QStringLiteral("A inscrição da UF ") + b.uf + QStringLiteral(" é requerido para este campo."));
                    continue;
                }
                const QString senhaDigitada = b.dbEdtSenha->text().trimmed().isEmpty() ? QString() : b.dbEdtSenha->text();
                if (existe) {
                    i.Edit();
                    i.FieldByName(QStringLiteral("IE_ST")).setAsString(ie);
                    TField &senha = i.FieldByName(QStringLiteral("SENHA_UF"));
                    // Units without a login keep what is stored: their editors are never loaded.
                    if (mecanismo(b.uf) == QLatin1String("L")) {
                        i.FieldByName(QStringLiteral("LOGIN_UF")).setAsString(b.dbEdtLogin->text().trimmed());
                        if (!b.senhaGuardada)
                            senha.setAsString(senhaDigitada.isEmpty() ? QString() : protecao::protege(senhaDigitada));
                    }
                    // A password an older version kept in clear is protected when its row is written.
                    const QString guardada = senha.AsString();
                    if (!guardada.isEmpty() && !protecao::protegido(guardada))
                        senha.setAsString(protecao::protege(guardada));
                    i.Post();
                } else {
                    i.Append();
                    i.FieldByName(QStringLiteral("CONTRIBUINTE")).setValue(chave);
                    i.FieldByName(QStringLiteral("UF")).setAsString(b.uf);
                    i.FieldByName(QStringLiteral("IE_ST")).setAsString(ie);
                    i.FieldByName(QStringLiteral("LOGIN_UF")).setAsString(b.dbEdtLogin->text().trimmed());
                    i.FieldByName(QStringLiteral("SENHA_UF"))
                        .setAsString(senhaDigitada.isEmpty() || b.senhaGuardada ? QString() : protecao::protege(senhaDigitada));
                    i.Post();
                }
            } else if (existe) {
                i.Delete();
            }
        }
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro ao salvar UF´s Substitutos") + QStringLiteral("\r\n") + e.message(), QString(),
                   TIconeMensagem::Erro);
    }
}

void TfrmContribuinte::validaInscricoesSubstitutas()
{
    TClientDataSet &i = m_inscricoes.cds;
    if (!i.Active())
        return;
    for (i.First(); !i.Eof(); i.Next()) {
        const QString uf = i.FieldByName(QStringLiteral("UF")).AsString().trimmed();
        const QString ie = i.FieldByName(QStringLiteral("IE_ST")).AsString().trimmed();
        try {
            if (!ie.isEmpty() && !validaInscricaoEstadual(uf, ie))
                critica(kCampoSubstituta, QStringLiteral("A inscrição ") + ie + QStringLiteral(" da UF ") + uf +
                                              QStringLiteral(" não atende a regra de formatação deste campo."));
            if (ie.isEmpty())
                critica(kCampoSubstituta,
                        QStringLiteral("A inscrição ") + ie + QStringLiteral(" da UF ") + uf + QStringLiteral(" é requerido para este campo."));
            const bool semLogin = i.FieldByName(QStringLiteral("LOGIN_UF")).AsString().trimmed().isEmpty();
            const bool semSenha = i.FieldByName(QStringLiteral("SENHA_UF")).AsString().isEmpty();
            if (semLogin && semSenha)
                continue;
            if (semLogin)
                critica(QStringLiteral("Login"), QStringLiteral("O campo login da UF ") + uf + QStringLiteral(" é requerido quando a senha é preenchida"));
            if (semSenha)
                critica(QStringLiteral("Senha"), QStringLiteral("O campo senha da UF ") + uf + QStringLiteral(" é requerido quando o login é preenchido"));
        } catch (const TavirError &) {
            critica(kCampoSubstituta, QStringLiteral("A inscrição ") + ie + QStringLiteral(" da UF ") + uf +
                                          QStringLiteral(" não atende a regra de formatação deste campo."));
            break;
        }
    }
}

// --- The new-profile dialog ----------------------------------------------------------------------

TfrmPopupNovoPerfil::TfrmPopupNovoPerfil(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmPopupNovoPerfil"));
    setWindowTitle(QStringLiteral("Novo Perfil"));
    auto *l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Período Fiscal"), this));
    edtPeriodo = new QLineEdit(this);
    edtPeriodo->setInputMask(QStringLiteral("99/9999;_"));
    l->addWidget(edtPeriodo);
    btnCarregarPerfil = new QPushButton(QStringLiteral("&Carregar Perfil"), this);
    l->addWidget(btnCarregarPerfil);
    connect(btnCarregarPerfil, &QPushButton::clicked, this, [this] { btnCarregarPerfilClick(); });
}

QString TfrmPopupNovoPerfil::validaPeriodo(const QString &pTexto)
{
    QString t = pTexto;
    t.remove(QLatin1Char('_'));
    if (t.trimmed().isEmpty() || t.trimmed() == QLatin1String("/"))
        return QStringLiteral("O Período Fiscal não foi informado.");
    bool digitos = t.size() == 7 && t.at(2) == QLatin1Char('/');
    for (int i = 0; digitos && i < 7; ++i)
        if (i != 2 && !t.at(i).isDigit())
            digitos = false;
    const int mes = digitos ? t.left(2).toInt() : 0;
    const int ano = digitos ? t.mid(3, 4).toInt() : 0;
    if (!digitos || mes < 1 || mes > 12 || ano < 1900)
        return QStringLiteral("O Período Fiscal informado é inválido.");
    if (ano * 100 + mes <= 201208)
        return QStringLiteral("O Período Fiscal deve ser igual ou superior a 09/2012.");
    return QString();
}

void TfrmPopupNovoPerfil::btnCarregarPerfilClick()
{
    const QString msg = validaPeriodo(edtPeriodo->text());
    if (!msg.isEmpty()) {
        MessageBox(this, msg, QStringLiteral("Erro"), TIconeMensagem::Erro);
        edtPeriodo->setFocus();
        return;
    }
    const QString t = edtPeriodo->text();
    Periodo = t.left(2) + t.mid(3, 4);
    accept();
}

} // namespace tavir
