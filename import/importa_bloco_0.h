#pragma once

#include "import/importa_bloco_generico.h"
#include "import/valores_cadastro.h"
#include "platform/firebird/fb_value.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

namespace tavir {

class FbStatement;
class TClientDataSet;
class TRegistroDeclarado;
class TZetReg;

//! Writes block 0 of a record file as it is read: the identification group (0000 to 0120) is kept
//! in memory and written, with the taxpayer and the new period, the first time a registry record
//! or the block's end arrives; the registries (0150 to 0470) go to their tables' statements, a
//! participant or product held until nothing more can belong to it. Owns the registry lookups
//! loaded when documents are added to a period.
class TImportaBloco0 : public TImportaBlocoGenerico
{
public:
    TImportaBloco0();
    ~TImportaBloco0() override;

    //! The identification of the file being read, built from its 0000 record (null before).
    TRegistroDeclarado *Identificacao() const noexcept;
    //! Set while a media capsule is being read.
    bool ExecutandoLerCapsula() const noexcept { return FExecutandoLerCapsula; }
    void setExecutandoLerCapsula(bool v) noexcept { FExecutandoLerCapsula = v; }
    //! True once the period, taxpayer and identification of the file are written (or need not be).
    bool MovimentoCriado() const noexcept { return FMovimentoCriado; }
    //! Whether an existing taxpayer's registration and accountant are overwritten from the file.
    bool EditarContribuinte() const noexcept { return FEditarContribuinte; }
    void setEditarContribuinte(bool v) noexcept { FEditarContribuinte = v; }
    //! The taxpayer's profile text (the new period's Perfil_Original).
    const QString &PerfilContribuinte() const noexcept { return FPerfilContribuinte; }
    void setPerfilContribuinte(const QString &v) { FPerfilContribuinte = v; }
    //! The period's resulting profile.
    const QString &PerfilMovimento() const noexcept { return FPerfilMovimento; }
    void setPerfilMovimento(const QString &v) { FPerfilMovimento = v; }
    //! The period's obligation letter.
    const QString &ObrigatoriedadeMovimento() const noexcept { return FObrigatoriedadeMovimento; }
    void setObrigatoriedadeMovimento(const QString &v) { FObrigatoriedadeMovimento = v; }
    //! CONTRIBUINTE of the taxpayer row written for the file.
    int CodContribuinte() const noexcept { return FCodContribuinte; }
    //! Set when the added documents come from a Prumo media file.
    bool ExecutandoAdicionarPrumo() const noexcept { return FExecutandoAdicionarPrumo; }
    void setExecutandoAdicionarPrumo(bool v) noexcept { FExecutandoAdicionarPrumo = v; }
    //! The identification handed to the importers of later blocks (the same object).
    TRegistroDeclarado *IdentificacaoPai() const noexcept { return Identificacao(); }

    //! One record of block 0, by its id; an id it does not handle is ignored. A record that
    //! cannot be stored raises EImportacaoRegistro naming its line and id.
    void TrataRegBloco0(TInterfaceRegistro &pInterfaceRegistro);
    //! The base's statements, then the registry tables in update-or-insert form.
    void PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro) override;
    //! Writes taxpayer, period and the identification group through the data module's datasets.
    void PersisteBloco0(bool FlgEditar, const QString &pPerfilContribuinte, const QString &pPerfilMovimento,
                        const QString &pObrigatoriedadeMovimento);
    //! The taxpayer of the file's IE (any letter case), created when missing; sets CodContribuinte.
    void PersisteContribuinte(bool FlagEditar, const QString &PerfilContribuinte);
    //! Sets CodContribuinte from the taxpayer of the file's IE without touching its row; false
    //! when there is none.
    bool localizaContribuinte();
    //! The new period of the taxpayer; sets Movimento, MovimentoCriado and the open period.
    void PersisteMovimento(int pCodContribuinte, const QString &pPerfilContribuinte, const QString &pPerfilMovimento,
                           const QString &pObrigatoriedadeMovimento);
    //! The period's accountant copied into the taxpayer's accountant record.
    void PersisteContador();
    //! The number the new period takes (drawn beforehand with its incomplete mark); 0 lets the
    //! data module draw one.
    int MovimentoReservado = 0;
    //! Called with the code of a taxpayer row the import creates, in the transaction that wrote it.
    std::function<void(int pContribuinte)> AoCriarContribuinte;
    //! Leaves the rewrite of an existing taxpayer and the copy of the accountant for
    //! ConcluiContribuinte, so that they happen only once the new period is whole.
    bool AdiaEdicaoContribuinte = false;
    //! The taxpayer's registration rewritten from the file (FlgEditar) and the period's
    //! accountant copied into the taxpayer's, as PersisteBloco0 does when nothing is put off.
    void ConcluiContribuinte(bool FlgEditar);
    //! Nothing: the registries of an add are written record by record.
    void AdicionaSqlBloco0(bool, const QString &, const QString &, const QString &) {}

    //! Writes the held participant (with its 0175 columns at their defaults when none came).
    void GravaParticipantePendente(TInterfaceRegistro &pInterfaceRegistro);
    //! Writes the held product and then every 0205 and 0210 row read under it, with its key.
    void GravaProdutoPendente(TInterfaceRegistro &pInterfaceRegistro);

    // The registry lookups of the period (owned); null until loaded.
    TListaValoresParticipante *LstBinariaParticipantes() const noexcept { return m_participantes.get(); }
    void setLstBinariaParticipantes(std::unique_ptr<TListaValoresParticipante> v) { m_participantes = std::move(v); }
    TListaValoresParticipante *LstBinariaParticipantesEx() const noexcept { return m_participantesEx.get(); }
    void setLstBinariaParticipantesEx(std::unique_ptr<TListaValoresParticipante> v) { m_participantesEx = std::move(v); }
    TValoresCadastro *LstBinariaParticipantesCodPart() const noexcept { return m_codPart.get(); }
    void setLstBinariaParticipantesCodPart(std::unique_ptr<TValoresCadastro> v) { m_codPart = std::move(v); }
    TValoresCadastro *LstBinariaProdutos() const noexcept { return m_produtos.get(); }
    void setLstBinariaProdutos(std::unique_ptr<TValoresCadastro> v) { m_produtos = std::move(v); }
    TValoresCadastro *LstBinariaNaturezaOperacao() const noexcept { return m_naturezas.get(); }
    void setLstBinariaNaturezaOperacao(std::unique_ptr<TValoresCadastro> v) { m_naturezas = std::move(v); }
    TValoresCadastro *LstBinariaObservacoes() const noexcept { return m_observacoes.get(); }
    void setLstBinariaObservacoes(std::unique_ptr<TValoresCadastro> v) { m_observacoes = std::move(v); }
    TValoresCadastro *LstBinariaCodParticipantes() const noexcept { return m_codParticipantes.get(); }
    void setLstBinariaCodParticipantes(std::unique_ptr<TValoresCadastro> v) { m_codParticipantes = std::move(v); }
    TValoresCadastro *LstBinariaParticipantesCNPJ() const noexcept { return m_participantesCNPJ.get(); }
    void setLstBinariaParticipantesCNPJ(std::unique_ptr<TValoresCadastro> v) { m_participantesCNPJ = std::move(v); }

    //! Observation codes created during this import.
    QStringList ListaCodInfObs;
    //! Lines of the participant inconsistency report.
    QStringList ErrosInconsistencia;
    //! True once that report holds an inconsistency: no held participant is written any more.
    bool ExibeErrosParticipante = false;

    // The registries of documents added to a period: the incoming codes matched with the
    // period's and their translations recorded for the document blocks.
    //! Participant 0150 (and 0175) of an add: a known identity takes its stored code, a new
    //! participant whose code the period uses gets a free code.
    void ProcessaParticipanteAdicionar(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    //! Participant of an add from a Prumo media file: a known identity takes its stored code and
    //! is written nowhere; a new one gets a free code and goes to TA02_PARTICIPANTE_PRUMO.
    void ProcessaParticipantePrumo(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    //! Nature 0400 from a Prumo media file: a code the period has goes to
    //! TA03_NATUREZAOPERACAO_PRUMO, a new one to the natures.
    void ProcessaNaturezaOperacaoPrumo(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    //! Observation 0450 of an add: a code the period or this import has already is renumbered.
    void ProcessaObservacaoAdicionar(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    //! The update-or-insert of a new Prumo participant into TA02_PARTICIPANTE_PRUMO, one
    //! parameter per input parameter of the participant statement.
    void MontaSqlParticipantePrumo(const TExtTabelaImp &pSqlds);
    //! The same for natures, into TA03_NATUREZAOPERACAO_PRUMO.
    void MontaSqlNaturezaOperacaoPrumo(const TExtTabelaImp &pSqlds);
    //! A statement into one of the loaded-document tables.
    struct TComandoPrumo
    {
        QString Sql;
        //! The columns, in the order of the source statement's parameters.
        QStringList Colunas;
        std::vector<FbValue> Valores;
        std::unique_ptr<FbStatement> Stmt;
    };
    //! The values of the source's parameters into the target's, position by position.
    static void CopiaParametros(const TExtTabelaImp &pOrigem, TComandoPrumo &pDestino);
    //! The next observation code of the period: one above its greatest numeric code (non-numeric
    //! codes count as 0), the observations of this import included.
    QString ProximoCodigoObservacao();
    //! The statements into TA02_PARTICIPANTE_PRUMO and TA03_NATUREZAOPERACAO_PRUMO.
    const TComandoPrumo &ComandoParticipantePrumo() const noexcept { return f0150ExistenteNaBase; }
    const TComandoPrumo &ComandoNaturezaOperacaoPrumo() const noexcept { return f0400ExistenteNaBase; }

private:
    //! A free participant code for the period, recorded as used.
    QString novoCodigoParticipante();
    //! The period's participant entry of the identity filled into the statement, or null.
    const TValoresParticipante *entradaParticipante(const TExtTabelaImp &pSqlds) const;
    //! Records the code-to-CNPJ pair and the translation of a participant known in the period.
    void traduzParticipanteConhecido(TExtTabelaImp &pSqlds, const QString &pIncoming, const QString &pCodigo);
    void relataParticipanteRepetido(const TExtTabelaImp &pSqlds, const TValoresParticipante &pEntrada);
    void executaPrumo(TComandoPrumo &pComando);
    //! The lookups an add writes into, created when absent.
    TValoresCadastro &codParticipantes();
    TValoresCadastro &participantesCNPJ();
    TValoresCadastro &observacoes();
    TValoresCadastro &codPart();

    //! A held statement: its table and the line and id of the record that began it.
    struct TPendente
    {
        TTabela *tabela = nullptr;
        qint64 linha = 0;
        QString id;
    };
    //! The values of a 0205 or 0210 row waiting for its product's key.
    struct TFilhoPendente
    {
        TTabela *tabela = nullptr;
        int indiceChave = -1;
        qint64 linha = 0;
        QString id;
        std::vector<FbValue> valores;
    };

    void periodoPrimeiro();
    void conta();
    TTabela *tabelaDoRegistro(const TInterfaceRegistro &pInterfaceRegistro) const;
    void enfileiraFilho(TInterfaceRegistro &pInterfaceRegistro, int pIndiceChave);
    void adicionaNaLista(const char16_t *pLista, TInterfaceRegistro &pInterfaceRegistro);
    void trataRegistro(TInterfaceRegistro &pInterfaceRegistro);
    //! Runs a held statement; a database error names the record that began it.
    void executaPendente(const TPendente &pPendente);
    TClientDataSet &dataSet(const QString &pNome) const;
    //! Appends a row to the dataset, lets the record fill it and posts it.
    void gravaObjeto(const QString &pNomeDataSet, TZetReg &pObjeto);
    bool gravaLista(const char16_t *pLista, const QString &pPasso, const QString &pNomeDataSet);
    bool passo(const QString &pTexto);

    std::unique_ptr<TZetReg> FIdentificacao;
    bool FExecutandoLerCapsula = false;
    bool FMovimentoCriado = false;
    bool FEditarContribuinte = false;
    QString FPerfilContribuinte;
    QString FPerfilMovimento;
    QString FObrigatoriedadeMovimento;
    int FCodContribuinte = 0;
    bool FExecutandoAdicionarPrumo = false;
    bool fExisteNaBase0150 = true;

    TPendente f0150Pendente;
    bool fExiste0175 = false;
    TPendente f0200Pendente;
    bool fExiste0215 = false;
    // Every 0205 and 0210 of the held product, in file order; the vector's storage is reused.
    std::vector<TFilhoPendente> m_filhos0200;
    std::size_t m_qtdFilhos0200 = 0;
    int fIndParamIncrementoPart = -1;
    int fIndParamIncremento0200 = -1;
    int fIndParamFk0200_0205 = -1;
    int fIndParamFk0200_0210 = -1;
    qint64 m_linha0000 = 0;

    std::unique_ptr<TListaValoresParticipante> m_participantes;
    std::unique_ptr<TListaValoresParticipante> m_participantesEx;
    std::unique_ptr<TValoresCadastro> m_codPart;
    std::unique_ptr<TValoresCadastro> m_produtos;
    std::unique_ptr<TValoresCadastro> m_naturezas;
    std::unique_ptr<TValoresCadastro> m_observacoes;
    std::unique_ptr<TValoresCadastro> m_codParticipantes;
    std::unique_ptr<TValoresCadastro> m_participantesCNPJ;
    TComandoPrumo f0150ExistenteNaBase;
    TComandoPrumo f0400ExistenteNaBase;
};

} // namespace tavir
