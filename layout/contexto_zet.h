#pragma once

#include "layout/criticas_contexto.h"
#include "layout/dados_aplicacao.h"
#include "platform/format/date_time.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavir {

class TBlocos;
class TCamposZET;
class TContextoEnumerator;
class TMatrizOrdemZET;
class TPerfis;
class TRegistrosZET;
class TServicosValidador;
class TTabelasReferencia;
class TValidadorZET;
class TrtContexto;
class TTabelas;
class TcaRegrasGeracao;

//! The parts of the layout in its authoring form, in this order.
enum TTipoArquivo {
    taConfiguracao,
    taPerfil,
    taLayout,
    taBloco,
    taRegistro1,
    taRegistro,
    taCampo,
    taTabelaReferencia,
    taTabelas,
    taRegrasGeracao
};

//! The loaded description of the record text file: blocks, record types, fields, reference tables,
//! database tables, profiles, the allowed record order, generation rules and the layout's settings,
//! read at run time from contexto.rgv or, on the authoring path, from the ten layout XML files.
class TContextoZET
{
public:
    TContextoZET();
    ~TContextoZET();
    TContextoZET(const TContextoZET &) = delete;
    TContextoZET &operator=(const TContextoZET &) = delete;

    //! All field definitions.
    TCamposZET &Campos() const { return *m_campos; }
    //! The allowed consecutive record pairs.
    TMatrizOrdemZET &MatrizOrdemRegistros() const { return *m_matrizOrdem; }
    //! The record types, in layout order.
    TRegistrosZET &Registros() const { return *m_registros; }
    //! The blocks of the record file.
    TBlocos &Blocos() const { return *m_blocos; }
    //! The taxpayer profiles.
    TPerfis &Perfis() const { return *m_perfis; }
    //! The reference code tables.
    TTabelasReferencia &TabelasReferencia() const { return *m_tabelasReferencia; }
    //! The values of the last validation; rebuilt by limpaValoresUltimaValidacao.
    TrtContexto &ContextoRunTime() const { return *m_contextoRunTime; }
    //! The database table metadata.
    TTabelas &Tabelas() const { return *m_tabelas; }
    //! The generation rules of the automatic calculations.
    TcaRegrasGeracao &RegrasGeracao() const { return *m_regrasGeracao; }
    //! How the application runs the rules.
    TDadosAplicacao &DadosAplicacao() { return m_dadosAplicacao; }
    const TDadosAplicacao &DadosAplicacao() const { return m_dadosAplicacao; }
    //! The configuration critiques.
    TCriticasContexto &Erros() { return m_erros; }
    const TCriticasContexto &Erros() const { return m_erros; }

    //! Empties the context (the layout identity and a few flags stay; see the source).
    void Clear();
    //! Frees the run-time values and builds new ones, in memory or in files as
    //! ValidacaoEmMemoria says.
    void limpaValoresUltimaValidacao();
    //! limpaValoresUltimaValidacao keeping the configuration critiques (the end of a load, the start
    //! of a validation run).
    void reconstroiContextoRunTime();
    //! Derives IndiceCOP from VersaoXML: 33 from "3.94", 31 from "3.87", else 30 (as texts).
    void atualizaIndiceCOP();
    //! Makes this context an independent deep copy of Source.
    void Assign(const TContextoZET &Source);
    //! Adds a critique of pTipo carrying ArquivoSendoValidado.
    void erroConfiguracao(TTipoCriticaContexto pTipo, const QString &pMensagem);
    //! Appends one line to the context log; input/output failures are ignored.
    void Log(const QString &pMsg);
    //! Logs when FlagLog is "Y", then passes the message to OnMensagemAcompanhamento.
    void notificaMensagem(const QString &pMsg);
    //! True when the development marker file exists in the private scratch folder.
    static bool ambienteDesenvolvimento();
    //! The log file used when ArquivoLog is empty.
    static QString arquivoLogPadrao();
    //! The development marker file.
    static QString arquivoDesenvolvimento();

    //! Brings every rule expression into code form and checks it, unless that is already done
    //! (pIgnoreUltimaTraducao forces it). Layouts for validator versions before "2.0.0.0" are
    //! translated, then checked in code form; later ones are checked in name form, then
    //! translated. Problems become ccExpressao critiques; ExpressoesTraduzidas tells the outcome.
    void traduzExpressoes_NomeParaCodigo(bool pIgnoreUltimaTraducao);
    //! Rewrites every name form from its code form (authoring path).
    void traduzExpressoes_CodigoParaNome();

    //! Column of the CFOP reference table used by the rule language's CFOP look-up.
    int IndiceCOP() const { return m_indiceCOP; }
    //! The CFOP column for a rules version: 33 from "3.94", 31 from "3.87", else 30 (text order).
    static int indiceCOPDaVersao(const QString &pVersaoXML);

    // --- contexto.rgv ----------------------------------------------------------------------

    //! The layout file of a rules folder.
    static QString arquivoContexto(const QString &pDirRegras);
    //! Loads the context from pDirRegras + "/contexto.rgv" (plain or enciphered); true when the
    //! load ended without any configuration critique. Never raises.
    bool carregarContextoTxt(const QString &pDirRegras);
    //! The same load from a text already in memory (no deciphering).
    bool carregarContextoDeTextoTxt(const QString &pTexto);
    //! Writes the context as pDirRegras + "/contexto.rgv" (plain); false with a critique on failure.
    bool salvarContextoTxt(const QString &pDirRegras);
    //! The whole token stream of contexto.rgv for this context; raises on failure.
    QString textoContextoTxt();
    //! The expressions whose checksum tells whether stored translations still hold.
    QString textoChecksumContexto() const;
    //! crcTexto of textoChecksumContexto.
    QString checksumContexto() const;

    // --- authoring path (the ten XML files) --------------------------------------------------

    //! Loads the context from the XML files of pDirRegras; true without critiques. Never raises.
    bool carregarContexto(const QString &pDirRegras);
    //! Loads only the configuration and the layout identity from pDirRegras.
    bool carregarApenasConfiguracaoXML(const QString &pDirRegras);
    //! Puts the file of that kind, as read by the file set, into pXML; false with a critique when
    //! it does not parse. A file that was not there leaves pXML empty and gives true.
    bool carregarArquivoXML(TTipoArquivo pTipoArquivo, QDomDocument &pXML);
    //! Writes the context as the XML files of pDirRegras; false with a critique on failure.
    bool salvarContextoXML(const QString &pDirRegras);
    //! Moves every field and record rule to the field or record type it criticises.
    void inverteExpressosRegra();
    //! Run-time values of a validation kept in memory (true) or in files.
    bool ValidacaoEmMemoria = true;
    //! Limit of critiques of a validation.
    int MaxQtdErr = 0;
    //! File names of the authoring path.
    QString ArquivoValidar;
    QString ArquivoErro;
    //! The log file; the private scratch folder's "log.txt" when empty.
    QString ArquivoLog;
    //! Program folder (authoring path).
    QString CaminhoAplicacao;
    //! "Y" turns the log on.
    QString FlagLog;
    //! Folder of the layout XML files.
    QString LinkXML;
    //! Validator version the rules were written for; chooses the expression checker.
    QString VersaoValidador;
    //! Configuration parameter 2 (carried, not interpreted).
    int QtdLista = 0;
    //! Configuration parameter 3 (carried, not interpreted).
    QString FlagRef;
    //! Configuration parameter 4: path of the reference-table file on the authoring path.
    QString CamRef;
    //! Start date of the layout (configuration parameter 5).
    format::TDateTime DataIncio = 0;
    //! "Y" makes the authoring path refresh its local copies.
    QString FlagAtualizarXML;
    //! Version of the rules, shown to users.
    QString VersaoXML;
    //! Local folder of the XML copies.
    QString CaminhoLocalXML;
    //! Minimum program version that may use this layout.
    QString VersaoMinZetXML;
    //! Minimum electronic-document program version for this layout.
    QString VersaoMinPrumoXML;
    //! Identity of the layout.
    QString IdLayout;
    QString VersaoLayout;
    QString DescricaoLayout;
    //! Field separator of the record file (its first character).
    QString SeparadorLayout;
    //! The validator working on this context (not owned).
    TValidadorZET *Validador = nullptr;
    //! What rule evaluation asks of that validator; it sets both (not owned).
    TServicosValidador *ServicosValidador = nullptr;
    //! Receives progress messages.
    std::function<void(const QString &pMensagem)> OnMensagemAcompanhamento;
    //! Fired after each file of the authoring path.
    std::function<void(TTipoArquivo pTipoArquivo)> OnAposLerArquivo;
    //! Asked between the parts of a load; true gives up the load (false, no critique), as an
    //! EAbort raised by any handler does. Kept by Clear.
    std::function<bool()> OnVerificaInterrupcao;

    //! The part of the layout being read; attached to every configuration critique.
    QString ArquivoSendoValidado;
    //! Every rule expression is already in code form and checked.
    bool ExpressoesTraduzidas = false;

private:
    //! Raises EAbort when OnVerificaInterrupcao asks to give up the load.
    void verificaInterrupcao() const;
    void carregaSecoesTxt(TContextoEnumerator &pCtxEnu);
    bool carregaTxt(TContextoEnumerator &pCtxEnu);
    void carregarConfiguracaoTxt(TContextoEnumerator &pCtxEnu);
    void salvarConfiguracaoTxt(TContextoEnumerator &pCtxEnu) const;
    void carregarLayoutTxt(TContextoEnumerator &pCtxEnu);
    void salvarLayoutTxt(TContextoEnumerator &pCtxEnu) const;
    void verificaTabelas();
    bool carregaXML(const QString &pDirRegras);
    void leConfiguracaoXML(const QDomDocument &pXML);
    void leLayoutXML(const QDomDocument &pXML);
    QStringList configuracaoXML() const;
    QStringList layoutXML() const;

    std::unique_ptr<TCamposZET> m_campos;
    std::unique_ptr<TMatrizOrdemZET> m_matrizOrdem;
    std::unique_ptr<TRegistrosZET> m_registros;
    std::unique_ptr<TBlocos> m_blocos;
    std::unique_ptr<TPerfis> m_perfis;
    std::unique_ptr<TTabelasReferencia> m_tabelasReferencia;
    std::unique_ptr<TrtContexto> m_contextoRunTime;
    std::unique_ptr<TTabelas> m_tabelas;
    std::unique_ptr<TcaRegrasGeracao> m_regrasGeracao;
    TDadosAplicacao m_dadosAplicacao;
    TCriticasContexto m_erros;
    int m_indiceCOP = 0;
};

} // namespace tavir
