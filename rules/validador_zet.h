#pragma once

#include "rules/chaves_confirmadas.h"
#include "rules/cronometro.h"
#include "rules/fonte_contexto_validacao.h"
#include "rules/modo_arredondamento.h"
#include "rules/pilha_zet.h"
#include "rules/servicos_validador.h"
#include "rules/valor.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavir {

class TCampoZET;
class TCondicao;
class TContextoZET;
class TCritica;
class TCriticasZET;
class TFileCSV;
class TFuncaoAgrupador;
class TInterfaceRegistro;
class TListaRegistrosObrigatorios;
class TRegistroZET;
class TRegra;
class TrtCampo;

namespace internal {
class EscopoChamador;
struct VerificacaoCampo;
}

//! A grouping function of a run whose accumulator nothing reads: it is not stored. Its expressions
//! still run, so that a failure there ends the run the same way, unless they are made only of
//! nodes that cannot fail once the fields they read exist and hold numbers where numbers are read.
struct TAgrupadorNaoLido
{
    const TFuncaoAgrupador *Agrupador = nullptr;
    //! Its expressions are of those nodes only.
    bool SemFalha = false;
    //! The fields they read; true where the field's text is read as a number.
    std::vector<std::pair<const TCampoZET *, bool>> Campos;
    //! The run-time twins of the fields read as numbers, each once, taken when the run prepares
    //! (the twins last the run); SemFalha is false when a field has none.
    std::vector<const TrtCampo *> Numeros;
};

//! Before a line is read: the interface shows the previous line; false stops the reading.
using TOnAntesLerRegistro = std::function<void(TInterfaceRegistro *pInterfaceRegistroAnterior, bool &pContinua)>;
//! Progress: bytes read so far (0 at the start, the size at the end).
using TOnAtualizaJanela = std::function<void(TInterfaceRegistro *pInterfaceRegistro, qint64 pQtdBytesLidos)>;
//! A failure while reading an already validated file; true goes on with the next line.
using TOnErroLeitura =
    std::function<void(const std::exception &e, TFileCSV *pArqCSV, TRegistroZET *pRegistro, bool &pContinue)>;
//! A critique has just been recorded.
using TOnErroValidacao = std::function<void(TFileCSV *pArqCSV, TCampoZET *pCampo, TRegistroZET *pRegistro,
                                            TCritica *pCritica, TInterfaceRegistro *pInterfaceRegistro)>;
//! A line has been read; its values are in the record's run-time fields.
using TOnLeuRegistro = std::function<void(TInterfaceRegistro *pInterfaceRegistro)>;
//! A progress message of a run.
using TOnMensagemAcompanhamento = std::function<void(const QString &pMensagem)>;
//! Before a rule runs; false skips it.
using TOnExecutaRegraValidacao = std::function<void(TRegistroZET *pRegistro, TCampoZET *pCampo,
                                                    TCondicao *pCondicao, TRegra *pRegra, bool &pExecutaRegra)>;
//! Before the fields of a line of an already validated file are stored.
using TOnAntesCarregarCamposRegistro = std::function<void(const QString &pIdRegistro)>;

//! Checks a record text file, or the same lines in a list, against a layout context: line
//! shape, record order and nesting, occurrences, field presence, format, size, listed values,
//! reference tables, check digits, value lists, keys, obligatory records, rules and the
//! end-of-file checks. Every finding becomes a critique; one event per line feeds importers,
//! counters and screens. Also reads an already validated file only to feed the events.
class TValidadorZET : public TServicosValidador, public TFonteContextoValidacao
{
public:
    TValidadorZET();
    ~TValidadorZET() override;
    TValidadorZET(const TValidadorZET &) = delete;
    TValidadorZET &operator=(const TValidadorZET &) = delete;

    //! Validates the lines of a list (one record line each); true when no critique was counted.
    bool validarArquivo(TContextoZET *pContexto, const QStringList &pListaRegistros);
    //! Validates a file, or with pLerArquivoJaValidado reads a validated one only to feed the
    //! events; true when no critique was counted. Opening failures are raised.
    bool validarArquivo(TContextoZET *pContexto, const QString &pArquivo, bool pLerArquivoJaValidado);

    //! Records one critique (line 1-based, offset of the line) and fires OnErroValidacao.
    void erroValidacao(const QString &pMsg, const QString &pRegra, TCampoZET *pCampo, TRegistroZET *pReg,
                       qint64 pNumReg, qint64 pOffset);
    //! The same on the last line read of pReg.
    void erroValidacao(const QString &pMsg, const QString &pRegra, TCampoZET *pCampo, TRegistroZET *pReg);
    //! Feeds the grouping accumulators of one field; pValor is not consulted.
    void processaAgrupadores(TCampoZET *pCampo, const QString &pValor);
    //! Feeds the accumulators of the field's grouping functions from the current values of pContexto.
    //! pNaoAlimentar: those not to store (sorted by grouping function).
    static void alimentaAgrupadores(TContextoZET &pContexto, TCampoZET *pCampo,
                                    const std::vector<TAgrupadorNaoLido> *pNaoAlimentar = nullptr);
    //! The entry of pNaoLidos (sorted by grouping function) of pAgrupador; nullptr without one.
    static const TAgrupadorNaoLido *naoLido(const std::vector<TAgrupadorNaoLido> &pNaoLidos,
                                            const TFuncaoAgrupador *pAgrupador);
    //! The application data of that name, from OnRecuperaDadosAplicacao (empty text without it).
    TValor obtemDadosAplicacao(const QString &pIdDado, const QString &pParametro);
    //! Obsolete; always raises.
    [[noreturn]] void executarExpressaoFator(const QString &pExpressaoZET, const QString &pExpressao,
                                             TCampoZET *pCampo, bool pIgnoreMensagensErro);

    //! The critiques (they accumulate across runs unless LimpaCriticasCadaValidacao).
    TCriticasZET *Criticas() const { return m_criticas.get(); }
    //! The context of the current or last run.
    TContextoZET *Contexto() const override { return m_contexto; }
    //! The line reader of the current run; nullptr outside a run.
    TFileCSV *ArquivoCSV() const { return m_arqCSV; }
    //! Points the validator at a line reader (not owned) for what reads it between runs: the
    //! current line and offset, the rules' line functions; a run sets its own and clears it.
    void setArquivoCSV(TFileCSV *pArquivoCSV);
    //! Critiques counted for the run so far.
    qint64 QtdErrosValidacao() const { return m_qtdErrosValidacao; }
    //! Critiques counted for the line being processed.
    qint64 QtdErrosValidacaoRegistro() const { return m_qtdErrosValidacaoRegistro; }
    //! The file given to the last file validation.
    QString UltimoArquivoValidado() const override { return m_ultimoArquivoValidado; }
    //! Time since the start of the current or last run, "hh:mm:ss".
    QString tempoProcessamento() const;
    //! Clear the critiques at the start of every run.
    bool LimpaCriticasCadaValidacao() const { return m_limpaCriticasCadaValidacao; }
    void setLimpaCriticasCadaValidacao(bool pLimpa) { m_limpaCriticasCadaValidacao = pLimpa; }
    //! A second validator whose context holds the records this file's obligation lacks.
    TValidadorZET *ValidadorOutroArquivo() const { return m_validadorOutroArquivo; }
    void setValidadorOutroArquivo(TValidadorZET *pValidador) { m_validadorOutroArquivo = pValidador; }
    //! Store only the accumulators the layout's rules read, for a caller that reads none after the
    //! run (a plain validation): the others take no memory. Off by default; runs of the automatic
    //! calculations store them all whatever this says.
    bool SoAgrupadoresLidos() const { return m_soAgrupadoresLidos; }
    void setSoAgrupadoresLidos(bool pSo) { m_soAgrupadoresLidos = pSo; }
    //! SoAgrupadoresLidos holds in runs of the automatic calculations too, for a caller that runs
    //! with them on but reads no accumulator by name after the run (the file import's pass; the
    //! calculation engine reads them by name and keeps them all). Off by default.
    bool SoAgrupadoresLidosNosCalculos() const { return m_soLidosNosCalculos; }
    void setSoAgrupadoresLidosNosCalculos(bool pSo) { m_soLidosNosCalculos = pSo; }
    //! File runs keep the CRC-32 of the bytes they read in order from the file's start, for a
    //! caller that reads the same file again and must know it unchanged. Off by default.
    bool SomaBytesLidos() const { return m_somaBytesLidos; }
    void setSomaBytesLidos(bool pSoma) { m_somaBytesLidos = pSoma; }
    //! The CRC-32 and the count of the bytes the last file run read in order from the start
    //! ({0, 0} when it kept none).
    std::pair<quint32, quint64> BytesLidos() const { return m_bytesLidos; }
    //! The stopwatch of the runs.
    const TCronometro &Cronometro() const { return m_cronometro; }

    //! The line reader's current line number; none outside a run.
    std::optional<qint64> RecNoLinhaAtual() const override;
    //! The context of ValidadorOutroArquivo, or nullptr.
    TContextoZET *ContextoOutroArquivo() const override;

    // --- what the checking line readers call while they split a line ---------------------------

    //! The record id (field 1) of the line being split is known.
    void registroIdentificado(const QString &pIdRegistro);
    //! As above for an id the reader found itself: pRegistro is what the layout's search gives
    //! for the id's text. Gives camposRunTimeAtuais().
    const std::vector<TrtCampo *> *registroIdentificado(TRegistroZET *pRegistro);
    //! The record type of the line being split; nullptr when its id is not in the layout.
    TRegistroZET *RegistroAtual() const { return m_regAtu; }
    //! The run-time field at position pPosicao (1-based) of the current record type, or nullptr.
    TrtCampo *campoRunTimeAtual(int pPosicao) const;
    //! The run-time fields of the current record type by position (nullptr where none), or
    //! nullptr without a current record type; valid until the next line is read.
    const std::vector<TrtCampo *> *camposRunTimeAtuais() const;
    //! Plain reader of a validated file: selects the record type of the line and fires
    //! OnAntesCarregarCamposRegistro; raises for an id not in the layout.
    void registroIdentificadoLeitura(const QString &pIdRegistro);
    //! Periodic progress: fires OnAtualizaJanela when a second has passed since the last time.
    void verificaAtualizacaoJanela();

    // --- events ---------------------------------------------------------------------------------

    TOnAntesLerRegistro OnAnterLerRegistro;
    TOnAtualizaJanela OnAtualizaJanela;
    TOnErroLeitura OnErroLeitura;
    TOnErroValidacao OnErroValidacao;
    TOnLeuRegistro OnLeuRegistro;
    TOnMensagemAcompanhamento OnMensagemAcompanhamento;
    TOnExecutaRegraValidacao OnExecutaRegraValidacao;
    TOnAntesCarregarCamposRegistro OnAntesCarregarCamposRegistro;

private:
    friend class TListaRegistrosObrigatorios;
    friend class internal::EscopoChamador;
    struct IndiceRegistro;
    struct ReleituraChaves;

    bool executarValidacao(bool pLerArquivoValidado);
    void validarLinhas();
    void lerArquivoValidado();
    void finalizaLinhas(bool pSemFalha, bool pDespejaAgrupadores);
    void verificacoesFimArquivo();
    bool processaLinha();
    QChar separador() const;
    void registraFalha(const QString &pMensagem);
    void registraErrosContexto();
    void atualizaJanela(qint64 pBytes);
    void eventoAntesLerRegistro(bool &pContinua);
    void eventoLeuRegistro();
    void verificarOrdemRegistro();
    void registroEncontrado(TRegistroZET *pRegistro);
    void fecharNiveis(TRegistroZET *pAtual);
    void fecharRegistro(TRegistroZET *pRegistro);
    //! The break of the group of the record's last line: its break rules and the totals tied to it.
    void fecharOcorrencia(TRegistroZET *pRegistro);
    inline void empilha(TRegistroZET *pRegistro);
    void mensagem(const QString &pMensagem);
    void preparaIndices();
    void preparaAgrupadoresLidos();
    //! m_planosAgrupadores from m_agrupadoresNaoLidos.
    void preparaPlanosAgrupadores();
    inline bool ordemPermitida(const TRegistroZET *pAnterior, const TRegistroZET *pAtual) const;
    bool podeFecharArquivo(const TRegistroZET *pRegistro) const;
    qint64 linhaAtual() const;
    qint64 offsetAtual() const;
    inline bool tipoValidacaoDefinido() const;
    //! The critique of a byte no record file may carry, in the field at pPosicao of the line.
    //! The one critique of a file written in UTF-8; ends the run.
    [[noreturn]] void erroTextoUtf8();
    void erroByteProibido(int pByte, int pPosicao, TRegistroZET *pRegistro, qint64 pLinha, qint64 pOffset);
    const std::vector<TCampoZET *> &camposDoRegistro(const TRegistroZET *pRegistro) const;
    //! The run-time fields of pRegistro by position, or nullptr when it is not of the run's layout.
    inline const std::vector<TrtCampo *> *camposRunTime(const TRegistroZET *pRegistro) const;

    // field and rule checks
    void validarCampos();
    bool validarEstruturaCampo(TCampoZET *pCampo);
    bool formatoValido(TCampoZET *pCampo, const QString &pValor) const;
    void executarFuncoesCampo(TCampoZET *pCampo);
    bool verificaDigito(TCampoZET *pCampo, TrtCampo *pRt);
    bool arquivoDeTeste();
    TCampoZET *campoPorId(const QString &pIdRegistro, int pId);
    void checarListaCampo(TCampoZET *pCampo, TrtCampo *pRt);
    void executarRegras(TRegistroZET *pRegistro, TCampoZET *pCampo, TCondicao *pCondicao);
    bool chaveDuplicada();
    //! What rebuilds the key of an earlier line of the current record type from the record file,
    //! or nullptr when this run or this record type keeps its keys whole.
    TChavesConfirmadas::Confirmacao *releituraDaChave();
    //! Where the current line starts in the record file.
    quint64 inicioLinhaAtual() const;
    bool chaveMaiusculaDosCampos();
    qsizetype chaveLatin1DosCampos();
    void preparaVerificacoesCampos();
    const QString &chaveRegistro();

    TCronometro m_cronometro;
    std::unique_ptr<TCriticasZET> m_criticas;
    TFileCSV *m_arqCSV = nullptr;
    TContextoZET *m_contexto = nullptr;
    TPilhaZET m_pilhaReg;
    std::unique_ptr<TInterfaceRegistro> m_interfaceRegistro;
    qint64 m_qtdErrosValidacao = 0;
    qint64 m_qtdErrosValidacaoRegistro = 0;
    TRegistroZET *m_regAtu = nullptr;
    std::unique_ptr<TListaRegistrosObrigatorios> m_listaRegistrosObrigatorios;
    QString m_ultimoArquivoValidado;
    bool m_limpaCriticasCadaValidacao = false;
    bool m_soAgrupadoresLidos = false;
    bool m_soLidosNosCalculos = false;
    bool m_somaBytesLidos = false;
    std::pair<quint32, quint64> m_bytesLidos{0, 0};
    //! Grouping functions of this run whose accumulator nothing reads: not stored (sorted).
    std::vector<TAgrupadorNaoLido> m_agrupadoresNaoLidos;
    //! The grouping functions of a field in order, each with its entry of m_agrupadoresNaoLidos
    //! (nullptr when its accumulator is read), found once per run instead of on every line.
    struct PlanoAgrupador
    {
        TFuncaoAgrupador *agrupador = nullptr;
        const TAgrupadorNaoLido *naoLido = nullptr;
    };
    //! The plans of the fields, [ordem][position in the record] (empty where a field has none).
    std::vector<std::vector<std::vector<PlanoAgrupador>>> m_planosAgrupadores;
    //! The plan of the field the line's field functions are running for; nullptr outside them.
    const std::vector<PlanoAgrupador> *m_planoAtual = nullptr;
    TCampoZET *m_campoDoPlano = nullptr;
    QString m_chaveRegistro;
    //! [Ordem][index]: the structure checks of each record's fields, prepared once per run.
    std::vector<std::vector<internal::VerificacaoCampo>> m_verificacoes;
    //! [Ordem]: the places, in order, of each record's fields with a field function, when the
    //! checks were prepared.
    std::vector<std::vector<int>> m_camposComFuncao;
    QString m_chaveMaiuscula; // the key as it is looked up, reusing its storage line after line
    std::vector<unsigned char> m_chaveLatin1; // the same key as Latin-1 bytes, when they hold it
    bool m_chaveConstruida = false;
    bool m_houveErroEstrutural = false;
    //! The id of m_regAntZET, "null" before the first record, for the critiques.
    QString idAnterior() const;
    TRegistroZET *m_regAntZET = nullptr;
    //! A record type whose lines were refused by the order check and so opened no group.
    TRegistroZET *m_regForaDeOrdem = nullptr;
    TValidadorZET *m_validadorOutroArquivo = nullptr;

    // per run
    bool m_emExecucao = false;
    bool m_emLaco = false;
    TModoArredondamento m_modoChamador = TModoArredondamento::maParaMaisProximo;
    bool m_idNaLinha = false;
    bool m_algumRegistro = false;
    qint64 m_linhaAtual = 0;
    QElapsedTimer m_relogioJanela;
    std::unique_ptr<IndiceRegistro> m_indice;
    //! The record file of a run read from a file, read again to confirm a repeated key.
    std::unique_ptr<ReleituraChaves> m_releitura;
};

} // namespace tavir
