#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class FbTransaction;
class TContextoImportacao;
class TContextoZET;
class TControleTransacao;
class TDM;
class TInterfaceRegistro;
class TValidadorZET;
class TcaInteracao;
class TcaRegistro;
struct TComandoExclusao;

//! A phase of a run: its text for the window.
using TcaOnProgresso = std::function<void(const QString &pFase)>;

//! The automatic calculations of the open period: blocks 0, E, H and 8 written into a work file
//! in the private scratch folder, validated with a second copy of the layout so that every
//! grouper holds its totals, then the layout's generation rules walked (at most five levels) and
//! every record they build handed to the importer of its block. The whole run - clean-up,
//! derived records and what the caller adds through Conclusao - is one transaction: committed only
//! when everything succeeded, rolled back on any failure, so a failed run changes nothing.
class TcaMotorGeracao
{
public:
    //! The deepest nesting of generation rules.
    static constexpr int kMaxNiveis = 5;

    //! Over the main data module (its connection, period and layout), the validator lent by the
    //! caller (not owned) and the rules folder the generation context is loaded from. Rules nested
    //! deeper than five levels are a configuration error of that context.
    TcaMotorGeracao(TDM &pDM, TValidadorZET &pValidador, const QString &pDirRegras, bool pSomenteInventario);
    ~TcaMotorGeracao();
    TcaMotorGeracao(const TcaMotorGeracao &) = delete;
    TcaMotorGeracao &operator=(const TcaMotorGeracao &) = delete;

    //! Runs the whole calculation. True when it succeeded and was committed; false (rolled back)
    //! with the reasons in Erros when the rules have configuration errors (a deletion template not
    //! of the accepted form among them) or the work file does not validate. Any other failure is
    //! rolled back and raised again.
    bool executar();

    //! Messages of a run that returned false.
    const QStringList &Erros() const noexcept { return fErros; }
    //! A record 8590 was built in this run.
    bool Processou8590() const noexcept { return fProcessou8590; }
    //! The generation context (owned).
    TContextoZET &ContextoGeracao() const noexcept { return *fContextoGeracao; }
    //! The work file's name.
    const QString &ArquivoTemporario() const noexcept { return fArqTmp; }

    //! Raised at each phase.
    TcaOnProgresso Progresso;
    //! Called between interactions so a window keeps repainting; may be empty.
    std::function<void()> CedeVez;
    //! Run inside the calculation's transaction after the derived records were stored and before
    //! the commit (the runner's completing steps); an exception rolls everything back.
    std::function<void()> Conclusao;
    //! Called with every built record just before its importer takes it (tests inject failures).
    std::function<void(TInterfaceRegistro &pRegistro)> AntesDeImportar;

private:
    struct Nivel
    {
        TcaRegistro *Registro = nullptr;
        TcaInteracao *Interacao = nullptr;
        QString ChaveAgrupador;
        QString ChaveUltimoRegistro;
        bool UltimoRegistro = false;
    };

    void fase(const QString &pTexto);
    void carregaDadosAplicacao();
    std::vector<TComandoExclusao> comandosExclusao() const;
    void limpaTabelas(FbTransaction &pTr, const std::vector<TComandoExclusao> &pComandos);
    void geraArquivoTrabalho();
    bool validaArquivoTrabalho();
    void geraRegistros();
    void processaInteracoes();
    void processaInteracao(TcaInteracao &pInteracao);
    void constroiRegistro(TcaInteracao &pInteracao, const QString *pChave);
    void preencheCampos(TcaInteracao &pInteracao, const QString *pChave);
    void importaRegistro();
    void verificaProfundidade();
    void diagnostico(const QString &pLinha, bool pInicio = false);

    TDM &fDM;
    TValidadorZET &fValidador;
    std::unique_ptr<TContextoZET> fContextoGeracao;
    std::unique_ptr<TContextoImportacao> fContextoImportacao;
    std::unique_ptr<TInterfaceRegistro> fInterfaceRegistro;
    QString fDirRegras;
    QString fDirTmp;
    QString fArqTmp;
    QString fArqDep;
    QStringList fErros;
    int fNivelRecursao = 1;
    std::array<Nivel, kMaxNiveis + 1> fNiveis{};
    QStringList fValoresChave;
    QString fChaveRegistro;
    bool fSomenteInventario = false;
    bool fProcessou8590 = false;
    QStringList fDadosApp;
    int fMovimento = -1;
};

//! The text of a computed number as a field of pDecimais decimals takes it: below zero it is 0
//! (unless pMantemNegativo: a grouper's total keeps its sign);
//! otherwise the exact decimal nearest the binary value (to a millionth, so 114.99999... is 115)
//! cut, never rounded, to the field's decimals, written with "," ("2.999" and 0 decimals give "2").
QString textoNumeroCampo(long double pValor, int pDecimais, bool pMantemNegativo = false);

} // namespace tavir
