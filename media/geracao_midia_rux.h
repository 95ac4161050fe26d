#pragma once

#include "database/datamodules/dm_generico.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

// The RUX media of the open period: for every generated capsule of the period's own inscription
// and of its substitute inscriptions whose state takes the delivery through the RUX program
// (MECANISMO_TRANSMISSAO "T" in config_uf.ini), the capsule is verified and handed to the RUX
// media library, which writes the medium under "Dados/MidiaRUX/<mmyyyy>/<UF>/". The run reports
// line by line, as the window's memo shows it.

namespace tavir {

class TDM;
class TBibliotecaMidiaRux;

//! What the run tells and asks of its window.
struct TAmbienteGeracaoRUX
{
    //! One line more of the report.
    std::function<void(const QString &pLinha)> Memo;
    //! The progress bar: position and maximum.
    std::function<void(int pPosicao, int pMaximo)> Progresso;
    //! A dialog with its kind.
    std::function<void(TTipoMensagem pTipo, const QString &pTexto)> Mensagem;
    //! Lets the window process its events (after every row).
    std::function<void()> ProcessaEventos;
    //! The time the media are named after (the current time when empty).
    std::function<QDateTime()> Relogio;
    //! The RUX media library's absolute path (the installation's when empty).
    QString CaminhoBiblioteca;
    //! The program's file version "a.b.c.d" (the running program's when empty).
    QString VersaoPrograma;
};

class TGeracaoMidiaRUX
{
public:
    //! How a run ended.
    enum class TFim {
        Treinamento, //!< the period's inscription is a training or test one
        SemDados,    //!< no generation of the period's inscriptions
        PastaNegada, //!< a media folder could not be created
        SemUfRux,    //!< no state of the rows takes RUX media
        Sucesso,     //!< media made, no error
        ComErros,    //!< at least one error
    };

    TGeracaoMidiaRUX(TDM &pDM, TAmbienteGeracaoRUX pAmbiente);
    ~TGeracaoMidiaRUX();
    TGeracaoMidiaRUX(const TGeracaoMidiaRUX &) = delete;
    TGeracaoMidiaRUX &operator=(const TGeracaoMidiaRUX &) = delete;

    //! Runs once over the open period. Database errors raise.
    TFim executa();

    int Midias() const noexcept { return m_midias; }
    int Erros() const noexcept { return m_erros; }

    //! The settings of the secrets file that hold the media password and the software key.
    static QString nomeConfiguracaoSenha() { return QStringLiteral("SenhaMidiaRUX"); }
    static QString nomeConfiguracaoChave() { return QStringLiteral("SenhaCapsulaRUX"); }
    //! Their values (the library's own when the secrets file holds none).
    static QString senhaMidia();
    static QString chaveSoftware();

    //! "DeSTDA" + UF + mmyyyy + the inscription in 14 digits + "-" + dd-mm-yyyy_hh-mm-ss + ".RUX".
    static QString nomeMidia(const QString &pUF, const QDate &pInicioPeriodo, const QString &pIE,
                             const QDateTime &pQuando);

    static const QString kMsgTreinamento;
    static const QString kMsgSemDados;
    static const QString kMsgSemUfRux;
    static const QString kMsgSucesso;
    static const QString kMsgErros;

private:
    struct TLinha;
    void memo(const QString &pLinha);
    void mensagem(TTipoMensagem pTipo, const QString &pTexto);
    bool criaPasta(const QString &pPasta, const QString &pBase);
    //! One RUX row; false when its folder cannot be made (the run stops).
    bool processa(const TLinha &pLinha, const QDate &pInicio, const QString &pBase);

    TDM &m_dm;
    TAmbienteGeracaoRUX m_amb;
    int m_midias = 0;
    int m_erros = 0;
    int m_posicao = 0;
    int m_maximo = 0;
    //! Loaded at the first medium of a run.
    std::unique_ptr<TBibliotecaMidiaRux> m_biblioteca;
};

} // namespace tavir
