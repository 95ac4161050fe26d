#pragma once

#include "database/conexoes_armazenadas.h"
#include "database/dados_conexao.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace tavir {

class TDMGenerico;

//! How the connection dialogs are shown modally: exec() unless a test or an automatic run sets
//! its own (which answers for the user and returns the dialog's result).
using TExecutaDialogo = std::function<int(QDialog &)>;
//! Sets the way of showing the connection dialogs; returns the one replaced.
TExecutaDialogo setExecutaDialogoConexao(TExecutaDialogo pExecuta);

//! "Informe os dados para conexão do ZET": one connection's type, name, folder or server, database,
//! user and password.
class TfrmDadosConexao : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDadosConexao(QWidget *pPai = nullptr);

    //! Shows the dialog with pDadosConexao's values; true and pDadosConexao replaced when the user
    //! confirmed.
    static bool obtemDadosConexao(TDadosConexao &pDadosConexao);

    //! Fills the fields (the type without touching user and password).
    void mostra(const TDadosConexao &pDados);
    //! The values as entered.
    TDadosConexao dados() const;
    //! The type chosen in the list.
    TTipoBanco tipo() const;
    //! Checks the fields in order; the first blank one gets the focus and TavirError "Informe "
    //! and its label is raised. Otherwise the dialog closes with true.
    void btnConfirmarClick();

    QComboBox *cbTipo;
    QLineEdit *edtNome;
    QLabel *lblServidor;
    QLineEdit *edtServidor;
    QToolButton *btnDiretorio;
    QLineEdit *edtBanco;
    QLabel *lblUsuario;
    QLineEdit *edtUsuario;
    QLabel *lblSenha;
    QLineEdit *edtSenha;
    QPushButton *btnConfirmar;
    QPushButton *btnSair;

private:
    void ajustaAoTipo();
    void tipoAlteradoPeloUsuario();
    void escolheDiretorio();
};

//! "Conexões disponíveis": the stored connections, to pick one, add or delete.
class TfrmConexoes : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConexoes(QWidget *pPai = nullptr);

    //! The active connection into pDadosConexao, asking the user when there is none; false when
    //! the user gave none.
    static bool recuperaConexaoAtiva(TDadosConexao &pDadosConexao);
    //! Shows the list positioned on pDadosConexao's name; true and pDadosConexao filled when the
    //! user chose "Conectar".
    static bool mostraConexoes(TDadosConexao &pDadosConexao);
    //! Adds the connection or replaces the row of its name.
    static void armazenaConexao(const TDadosConexao &pDadosConexao);

    //! Loads the store and stands on the row of that name (ignoring case).
    void carrega(const QString &pNome);
    //! The store as the dialog holds it.
    TConexoesArmazenadas &Conexoes() noexcept { return m_conexoes; }
    //! The row the grid stands on, or -1.
    int linhaAtual() const;
    void posiciona(int pLinha);
    //! Insert: an empty connection in the data dialog, stored when confirmed.
    void insere();
    //! Delete: removes the current row.
    void exclui();
    //! "Conectar": the current row becomes the chosen and active connection.
    void btnConectarClick();
    //! The connection chosen.
    const TDadosConexao &Escolhida() const noexcept { return m_escolhida; }

    QLabel *lblTitulo;
    QTableWidget *grdConexoes;
    QToolButton *btnPrimeiro;
    QToolButton *btnAnterior;
    QToolButton *btnProximo;
    QToolButton *btnUltimo;
    QToolButton *btnInserir;
    QToolButton *btnExcluir;
    QPushButton *btnConectar;
    QPushButton *btnSair;

private:
    void preencheGrade(int pLinha);
    TConexoesArmazenadas m_conexoes;
    TDadosConexao m_escolhida;
};

//! Gives a data module that keeps the default connection start-up the store's dialogs: the active
//! connection, the list when connecting fails, and the store of the connection picked.
void ligaDialogosConexao(TDMGenerico &pDataModule);

} // namespace tavir
