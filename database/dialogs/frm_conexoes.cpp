/*
 * Lets the user enter, list, choose and delete database connections kept in a TConexoesArmazenadas
 * store. At start-up recuperaConexaoAtiva tries the stored active connection, then the list, then
 * the data dialog with a local proposal. TfrmConexoes opens TfrmDadosConexao to add a row, and its
 * static functions are what ligaDialogosConexao hangs on a data module. Both dialogs are shown
 * through executa, so one program-wide replacement can answer for the user. The caller's
 * TDadosConexao is overwritten only when a dialog is accepted or an active connection is found.
 */
#include "database/dialogs/frm_conexoes.h"

#include "database/datamodules/dm_generico.h"
#include "database/local_database_credentials.h"
#include "platform/errors/errors.h"
#include "platform/ui/aplicacao.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

TExecutaDialogo &executaDialogo()
{
    // One replacement for the whole program, empty at first. An empty std::function tests false in
    // executa, which then falls back to exec().
    static TExecutaDialogo executa;
    return executa;
}

int executa(QDialog &pDialogo)
{
    if (const TExecutaDialogo &e = executaDialogo())
        return e(pDialogo);
    return pDialogo.exec();
}

// The types offered, in the list's order.
struct TipoOferecido
{
    const char16_t *texto;
    TTipoBanco tipo;
};
// A row's position is its index in cbTipo: the constructor fills the list from this array and
// tipo() maps the index back, so an entry can be added or moved here alone.
constexpr TipoOferecido kTipos[] = {
    {u"Local", TTipoBanco::tbGenerico},
    {u"Remota (SQL Server)", TTipoBanco::tbMSSQL},
    {u"Remota (Oracle)", TTipoBanco::tbOracle},
    {u"Remota (FireBird/InterBase)", TTipoBanco::tbFirebird},
};

int indiceDoTipo(TTipoBanco pTipo)
{
    for (int i = 0; i < int(std::size(kTipos)); ++i)
        if (kTipos[i].tipo == pTipo)
            return i;
    return 0; // tbAccess is not offered and shows as local
}

} // namespace

TExecutaDialogo setExecutaDialogoConexao(TExecutaDialogo pExecuta)
{
    TExecutaDialogo anterior = std::move(executaDialogo());
    executaDialogo() = std::move(pExecuta);
    return anterior;
}

// ---------------------------------------------------------------------------------------------

TfrmDadosConexao::TfrmDadosConexao(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmDadosConexao"));
    setWindowTitle(QStringLiteral("Informe os dados para conexão do ZET"));
    cbTipo = new QComboBox(this);
    for (const TipoOferecido &t : kTipos)
        cbTipo->addItem(QString::fromUtf16(t.texto));
    edtNome = new QLineEdit(this);
    edtNome->setMaxLength(TConexoesArmazenadas::kTamanhoNome);
    lblServidor = new QLabel(this);
    edtServidor = new QLineEdit(this);
    edtServidor->setMaxLength(TConexoesArmazenadas::kTamanhoServidor);
    btnDiretorio = new QToolButton(this);
    btnDiretorio->setText(QStringLiteral("..."));
    edtBanco = new QLineEdit(this);
    edtBanco->setMaxLength(TConexoesArmazenadas::kTamanhoBase);
    lblUsuario = new QLabel(QStringLiteral("Nome do Usuário"), this);
    edtUsuario = new QLineEdit(this);
    edtUsuario->setMaxLength(TConexoesArmazenadas::kTamanhoUsuario);
    lblSenha = new QLabel(QStringLiteral("Senha do Usuário"), this);
    edtSenha = new QLineEdit(this);
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setMaxLength(50);
    btnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), this);
    btnConfirmar->setDefault(true);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);

    auto *grade = new QGridLayout;
    grade->addWidget(new QLabel(QStringLiteral("Tipo da conexão"), this), 0, 0);
    grade->addWidget(cbTipo, 1, 0);
    grade->addWidget(new QLabel(QStringLiteral("Nome da Conexão"), this), 2, 0);
    grade->addWidget(edtNome, 3, 0);
    grade->addWidget(lblServidor, 4, 0);
    auto *linhaServidor = new QHBoxLayout;
    linhaServidor->addWidget(edtServidor);
    linhaServidor->addWidget(btnDiretorio);
    grade->addLayout(linhaServidor, 5, 0);
    grade->addWidget(new QLabel(QStringLiteral("Nome do Banco de Dados"), this), 6, 0);
    grade->addWidget(edtBanco, 7, 0);
    grade->addWidget(lblUsuario, 8, 0);
    grade->addWidget(edtUsuario, 9, 0);
    grade->addWidget(lblSenha, 10, 0);
    grade->addWidget(edtSenha, 11, 0);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnConfirmar);
    botoes->addWidget(btnSair);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grade);
    layout->addLayout(botoes);

    // activated fires when the user picks an entry and not on setCurrentIndex, so filling the
    // dialog through mostra neither loads nor clears credentials.
    connect(cbTipo, &QComboBox::activated, this, [this] { tipoAlteradoPeloUsuario(); });
    connect(btnDiretorio, &QToolButton::clicked, this, [this] { escolheDiretorio(); });
    // btnConfirmarClick reports a blank field by throwing, and Qt does not support exceptions
    // leaving a slot, so the handler is passed through protegido.
    connect(btnConfirmar, &QPushButton::clicked, this, protegido(this, [this] { btnConfirmarClick(); }));
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    ajustaAoTipo();
}

bool TfrmDadosConexao::obtemDadosConexao(TDadosConexao &pDadosConexao)
{
    TfrmDadosConexao dialogo;
    dialogo.mostra(pDadosConexao);
    if (executa(dialogo) != QDialog::Accepted)
        return false;
    pDadosConexao = dialogo.dados();
    return true;
}

void TfrmDadosConexao::mostra(const TDadosConexao &pDados)
{
    // The type must be set before ajustaAoTipo reads it back. A tbAccess connection selects Local,
    // so dados() then returns tbGenerico for it.
    cbTipo->setCurrentIndex(indiceDoTipo(pDados.TipoBanco));
    edtNome->setText(pDados.Name);
    edtServidor->setText(pDados.ServerName);
    edtBanco->setText(pDados.DataBaseName);
    edtUsuario->setText(pDados.UserName);
    edtSenha->setText(pDados.Password);
    ajustaAoTipo();
}

TTipoBanco TfrmDadosConexao::tipo() const
{
    const int i = cbTipo->currentIndex();
    return i >= 0 && i < int(std::size(kTipos)) ? kTipos[i].tipo : TTipoBanco::tbGenerico;
}

TDadosConexao TfrmDadosConexao::dados() const
{
    // Texts are returned as typed, without trimming, and hidden fields count too: a local
    // connection still carries the user and password last placed in its invisible fields.
    TDadosConexao d;
    d.TipoBanco = tipo();
    d.Name = edtNome->text();
    d.ServerName = edtServidor->text();
    d.DataBaseName = edtBanco->text();
    d.UserName = edtUsuario->text();
    d.Password = edtSenha->text();
    return d;
}

void TfrmDadosConexao::ajustaAoTipo()
{
    // The result depends only on the current type, so this can be called again at any time. For
    // the local type edtServidor holds a folder, hence the browse button and the other label; user
    // and password are hidden, not cleared.
    const bool local = tipo() == TTipoBanco::tbGenerico;
    lblServidor->setText(local ? QStringLiteral("Diretorio da Base de Dados") : QStringLiteral("Nome do Servidor"));
    btnDiretorio->setVisible(local);
    for (QWidget *w : std::initializer_list<QWidget *>{lblUsuario, edtUsuario, lblSenha, edtSenha})
        w->setVisible(!local);
    if (local) {
        resize(439, height());
        for (QWidget *w : std::initializer_list<QWidget *>{cbTipo, edtNome, edtServidor, edtBanco})
            w->setFixedWidth(289);
    } else {
        resize(319, height());
        const int largura = edtUsuario->sizeHint().width();
        for (QWidget *w : std::initializer_list<QWidget *>{cbTipo, edtNome, edtServidor, edtBanco, edtUsuario, edtSenha})
            w->setFixedWidth(std::max(largura, 289 - btnDiretorio->sizeHint().width()));
    }
}

void TfrmDadosConexao::tipoAlteradoPeloUsuario()
{
    const TTipoBanco t = tipo();
    // Local and Firebird take user and password from LocalDatabaseCredentials, replacing whatever
    // was typed. This matters for the local type although its fields are hidden, because dados()
    // reads them. SQL Server and Oracle start blank, so credentials loaded for another type are
    // not carried over.
    if (t == TTipoBanco::tbGenerico || t == TTipoBanco::tbFirebird) {
        const LocalDatabaseCredentials credenciais = LocalDatabaseCredentials::load();
        edtUsuario->setText(credenciais.userName);
        edtSenha->setText(credenciais.password);
    } else {
        edtUsuario->clear();
        edtSenha->clear();
    }
    ajustaAoTipo();
}

void TfrmDadosConexao::escolheDiretorio()
{
    const QString pasta =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Selecione o diretório da base de dados local"), edtServidor->text());
    if (!pasta.isEmpty())
        edtServidor->setText(pasta);
}

void TfrmDadosConexao::btnConfirmarClick()
{
    // The order of this list decides which blank field is reported first. The server label is read
    // at this moment, so the message follows the type: a blank folder on a local connection gives
    // "Informe Diretorio da Base de Dados".
    std::vector<std::pair<QLineEdit *, QString>> exigidos = {
        {edtNome, QStringLiteral("Nome da Conexão")},
        {edtServidor, lblServidor->text()},
        {edtBanco, QStringLiteral("Nome do Banco de Dados")},
    };
    // User and password are required only while visible; demanding them for the local type would
    // point at a field the user cannot see.
    if (tipo() != TTipoBanco::tbGenerico) {
        exigidos.emplace_back(edtUsuario, lblUsuario->text());
        exigidos.emplace_back(edtSenha, lblSenha->text());
    }
    for (const auto &[campo, rotulo] : exigidos) {
        // trimmed() makes a field of blanks count as empty. The focus has to move before the
        // throw, which leaves the function.
        if (campo->text().trimmed().isEmpty()) {
            campo->setFocus();
            throw TavirError(QStringLiteral("Informe ") + rotulo);
        }
    }
    accept();
}

// ---------------------------------------------------------------------------------------------

TfrmConexoes::TfrmConexoes(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmConexoes"));
    setWindowTitle(QStringLiteral("Conexões disponíveis"));
    lblTitulo = new QLabel(QStringLiteral("Selecione a conexão"), this);
    grdConexoes = new QTableWidget(0, 2, this);
    grdConexoes->setHorizontalHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Dados da Conexão")});
    grdConexoes->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdConexoes->setSelectionMode(QAbstractItemView::SingleSelection);
    grdConexoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdConexoes->horizontalHeader()->setStretchLastSection(true);
    grdConexoes->verticalHeader()->hide();
    const auto botao = [this](const QString &texto, const QString &dica) {
        auto *b = new QToolButton(this);
        b->setText(texto);
        b->setToolTip(dica);
        return b;
    };
    btnPrimeiro = botao(QStringLiteral("|<"), QStringLiteral("Primeiro"));
    btnAnterior = botao(QStringLiteral("<"), QStringLiteral("Anterior"));
    btnProximo = botao(QStringLiteral(">"), QStringLiteral("Próximo"));
    btnUltimo = botao(QStringLiteral(">|"), QStringLiteral("Último"));
    btnInserir = botao(QStringLiteral("+"), QStringLiteral("Inserir"));
    btnExcluir = botao(QStringLiteral("-"), QStringLiteral("Excluir"));
    btnConectar = new QPushButton(QStringLiteral("&Conectar"), this);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);

    auto *navegador = new QHBoxLayout;
    for (QToolButton *b : {btnPrimeiro, btnAnterior, btnProximo, btnUltimo, btnInserir, btnExcluir})
        navegador->addWidget(b);
    navegador->addStretch();
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnConectar);
    botoes->addWidget(btnSair);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitulo);
    layout->addWidget(grdConexoes);
    layout->addLayout(navegador);
    layout->addLayout(botoes);

    // These buttons need no upper limit of their own because posiciona clamps: Próximo on the last
    // row stays there, and Último on an empty list, which passes -1, does nothing.
    connect(btnPrimeiro, &QToolButton::clicked, this, [this] { posiciona(0); });
    connect(btnAnterior, &QToolButton::clicked, this, [this] { posiciona(std::max(0, linhaAtual() - 1)); });
    connect(btnProximo, &QToolButton::clicked, this, [this] { posiciona(linhaAtual() + 1); });
    connect(btnUltimo, &QToolButton::clicked, this, [this] { posiciona(int(m_conexoes.Linhas().size()) - 1); });
    connect(btnInserir, &QToolButton::clicked, this, protegido(this, [this] { insere(); }));
    connect(btnExcluir, &QToolButton::clicked, this, protegido(this, [this] { exclui(); }));
    connect(btnConectar, &QPushButton::clicked, this, protegido(this, [this] { btnConectarClick(); }));
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmConexoes::recuperaConexaoAtiva(TDadosConexao &pDadosConexao)
{
    TConexoesArmazenadas conexoes;
    conexoes.carrega();
    if (const int ativa = conexoes.indiceAtiva(); ativa >= 0) {
        pDadosConexao = conexoes.dados(ativa);
        return true;
    }
    // With rows stored but none active the user must choose; btnConectarClick marks the choice
    // active, so the next start stops at the check above.
    if (!conexoes.Linhas().empty())
        return mostraConexoes(pDadosConexao);
    // Nothing is stored yet, so a default local connection is offered for editing and saved only
    // when confirmed. armazenaConexao loads its own copy of the store; the conexoes object here
    // does not see the new row.
    TDadosConexao proposta = TConexoesArmazenadas::conexaoLocalPadrao();
    if (!TfrmDadosConexao::obtemDadosConexao(proposta))
        return false;
    armazenaConexao(proposta);
    pDadosConexao = proposta;
    return true;
}

bool TfrmConexoes::mostraConexoes(TDadosConexao &pDadosConexao)
{
    TfrmConexoes dialogo;
    // Loading comes before showing. Escolhida() is read only after Accepted, since carrega may
    // already have put the initial row there without the user choosing it.
    dialogo.carrega(pDadosConexao.Name);
    if (executa(dialogo) != QDialog::Accepted)
        return false;
    pDadosConexao = dialogo.Escolhida();
    return true;
}

void TfrmConexoes::armazenaConexao(const TDadosConexao &pDadosConexao)
{
    TConexoesArmazenadas conexoes;
    conexoes.carrega();
    conexoes.armazena(pDadosConexao);
}

void TfrmConexoes::carrega(const QString &pNome)
{
    m_conexoes.carrega();
    // An unknown name gives a negative index: the grid then stands on the first row and
    // m_escolhida keeps its former value.
    const int linha = m_conexoes.localiza(pNome, Qt::CaseInsensitive);
    preencheGrade(linha < 0 ? 0 : linha);
    if (linha >= 0)
        m_escolhida = m_conexoes.dados(linha);
}

void TfrmConexoes::preencheGrade(int pLinha)
{
    const std::vector<TConexaoArmazenada> &linhas = m_conexoes.Linhas();
    grdConexoes->setRowCount(int(linhas.size()));
    // Grid row i must stay line i of Linhas(), because linhaAtual() is used directly as an index
    // into m_conexoes; sorting the grid would break that. setItem takes ownership of the item and
    // deletes the one it replaces.
    for (int i = 0; i < int(linhas.size()); ++i) {
        grdConexoes->setItem(i, 0, new QTableWidgetItem(linhas[std::size_t(i)].Nome));
        grdConexoes->setItem(i, 1, new QTableWidgetItem(linhas[std::size_t(i)].Descricao()));
    }
    posiciona(pLinha);
    btnConectar->setEnabled(!linhas.empty());
    btnExcluir->setEnabled(!linhas.empty());
}

int TfrmConexoes::linhaAtual() const
{
    return grdConexoes->currentRow();
}

void TfrmConexoes::posiciona(int pLinha)
{
    const int total = int(m_conexoes.Linhas().size());
    // With no rows std::clamp would get a lower bound of 0 above an upper bound of -1, which is
    // undefined. Otherwise a request out of range goes to the nearest row: 3 in a list of three
    // becomes 2.
    if (total == 0)
        return;
    grdConexoes->setCurrentCell(std::clamp(pLinha, 0, total - 1), 0);
}

void TfrmConexoes::insere()
{
    TDadosConexao nova;
    if (!TfrmDadosConexao::obtemDadosConexao(nova))
        return;
    m_conexoes.armazena(nova);
    // The row is looked up by name after storing, since armazena decides where it goes and may
    // have replaced a row of the same name.
    preencheGrade(m_conexoes.localiza(nova.Name));
}

void TfrmConexoes::exclui()
{
    const int linha = linhaAtual();
    if (linha < 0)
        return;
    m_conexoes.exclui(linha);
    // The same index now means the row after the deleted one, or the new last row: deleting row 2
    // of three asks for 2 and gets clamp(2, 0, 1) = 1.
    preencheGrade(linha);
}

void TfrmConexoes::btnConectarClick()
{
    const int linha = linhaAtual();
    if (linha < 0)
        return;
    // The data is copied first because marcaAtiva needs its name. accept() comes last, so if
    // marcaAtiva throws the dialog is not accepted.
    m_escolhida = m_conexoes.dados(linha);
    m_conexoes.marcaAtiva(m_escolhida.Name);
    accept();
}

void ligaDialogosConexao(TDMGenerico &pDataModule)
{
    // The lambdas capture nothing and only forward to static functions, so the hooks depend on no
    // dialog object's lifetime.
    pDataModule.OnRecuperaConexaoAtiva = [](TDadosConexao &d) { return TfrmConexoes::recuperaConexaoAtiva(d); };
    pDataModule.OnMostraConexoes = [](TDadosConexao &d) { return TfrmConexoes::mostraConexoes(d); };
    pDataModule.OnArmazenaConexao = [](const TDadosConexao &d) { TfrmConexoes::armazenaConexao(d); };
}

} // namespace tavir
