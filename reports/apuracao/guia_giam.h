#pragma once

#include "reports/apuracao/folhas_giam.h"
#include "reports/apuracao/identificacao_giam.h"
#include "reports/books/base_livro.h"
#include "reports/books/linhas_impressao.h"

#include <QDate>
#include <QString>

#include <functional>

// The state's monthly ICMS form as one document over the legal book base: the identification
// sheet (taxpayer, responsible person, accountant, profile and content markers of the period),
// then the six sheets that follow it, prepared once together, in the order the form prints them.

namespace tavir {

class TDM;
class TDMCombos;

//! One print row of the identification sheet (texts are stored cut to their field's width).
struct TLinhaIdentificacaoGiam : TLinhaLivro
{
    QDate Dt_Exercicio_Financeiro;
    QString Exercicio, Documento_Substituto, Com_Movimento, CPF_MF, Insc_Municipal, Insc_Suframa, Municipio, UF, Endereco, Complemento,
        Bairro, Caixa_Postal, CEP, Telefone, E_Mail, Fax, Nome_Resp, CPF_Resp, Nome_Cont, CRC_Contador, CPF_Cont, CNPJ_Cont, UF_Cont,
        Endereco_Cont, Bairro_Cont, Complemento_Cont, Telefone_Contador, Fax_Cont, Caixa_Postal_Cont, CEP_Cont, Email_Cont, Altera_Cadastro,
        Telefone_Resp, E_mail_Resp, Consumo_Energia, Escrituracao_MRO, Escrituracao_RO, Perfil_Dados, Perfil_Escrituracao,
        Perfil_Contabilidade, Perfil_ISS, Perfil_ICMS, Perfil_IPI, Perfil_Subst, Perfil_RI, Perfil_RIDF, Perfil_RUDF, Perfil_LMC, Perfil_RV,
        Escrituracao_RE, Escrituracao_MR_ECF, Escrituracao_RS, Perfil_RAICMS, Escrituracao_GIAM, Escrituracao_Giaf, Escrituracao_Gia,
        Doc_Entrada, Doc_Saida, CF_Emitido, ValorAdicionado, Escrituracao_Centralizada, Aquisicao_Bens, Controle_Cred_Acum,
        Valores_Tipo_Consumo, Periodo_Fiscal, Numero, Num_Endereco_Cont, Municipio_Cont;
};

using TLinhasIdentificacaoGiam = TLinhasLivro<TLinhaIdentificacaoGiam>;

//! The monthly form over a book base (the headless book or its window).
class TGuiaGIAM
{
public:
    static const QString kTitulo;   // "GIAM - Guia da Apuração do ICMS"
    static const QString kRelatorio; // "Documento de Arrecadação Estadual"
    //! The identification sheet's label: it opens the form's first sheet.
    static const QString kFolha; // "1/4"
    //! The benefit that makes the incentive programme due.
    static const QString kBeneficioGiaf; // "DV001"

    //! The stored width of a text field of the identification row (0: not a text field).
    static int largura(const QString &pCampo);

    //! Gives the base its settings; pRelogio dates the incentive decrees (today when empty).
    //! Raises ERelatorio without a data module.
    TGuiaGIAM(TBaseLivro &pLivro, TDM *pDM, TDMCombos *pCombos, std::function<QDate()> pRelogio = {});

    //! The identification rows, their markers and symbol text, then the six sheets prepared once
    //! (flags, thousand division, notices). Campo, Valor and Indice come back empty.
    void Geracao(QString &Campo, QString &Valor, QString &Indice);
    //! The content markers, counts and value added of the period into the row.
    void CarregaMarcadoresConteudo(identificacao_giam::TCampos &pLinha, int pSequencial, int pIndGef);
    //! The symbol text from a print row's stored texts.
    void MontaTextoCodigoDeBarras(const TLinhaIdentificacaoGiam &pLinha);

    //! The identification sheet: A4 portrait, header, one block per row, footer "1/4".
    void montaRelatorio(TRelatorio &pRelatorio);
    //! The eight reports in print order: identification, incentive, goods, accumulated credit,
    //! summary map, apuração summary, interstate entries and exits.
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pIdentificacao);

    //! The print row as texts by field name.
    identificacao_giam::TCampos campos(int pLinha) const;
    //! The labels of the block of a printed row.
    identificacao_giam::TRotulos rotulos(int pLinha) const;
    //! The identification sheet's notice: the sheets' thousand mode leaves the book's own, else
    //! "Livro sem conteudo informado" when no sheet had data.
    QString AvisoIdentificacao() const;

    TLinhasIdentificacaoGiam &linhas() const { return *m_linhas; }
    TFolhasGiam &Folhas() noexcept { return m_folhas; }

    QString TextoParaCodigoDeBarras;
    int Qtde_Dias_Mes = 0;
    quint16 Mes = 0, Ano = 0;

private:
    void desenhaCabecalho(TDesenhoBanda &d) const;
    //! Draws the row's block (or only measures it without d); answers its height.
    double desenhaDetalhe(TDesenhoBanda *d, int pLinha) const;
    void desenhaRodape(TDesenhoBanda &d) const;
    QString nomeMunicipio(const QString &pCodigo) const;

    TBaseLivro &m_livro;
    TDM *m_dm;
    TDMCombos *m_combos;
    TLinhasIdentificacaoGiam *m_linhas = nullptr;
    TFolhasGiam m_folhas;
    bool m_preparadas = false;
};

//! The monthly form without its window (for the preparation and the document).
class TLivroGIAM final : public TBaseLivro
{
public:
    TLivroGIAM(TDM *pDM, TDMCombos *pCombos, std::function<QDate()> pRelogio = {})
        : TBaseLivro(pDM, pCombos), Guia(*this, pDM, pCombos, std::move(pRelogio))
    {
    }
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { Guia.Geracao(Campo, Valor, Indice); }
    //! The identification sheet writes no payload of its own.
    void GeracaoCdgBarra() override {}
    void montaRelatorio(TRelatorio &pRelatorio) override { Guia.montaRelatorio(pRelatorio); }
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro) override { Guia.compoe(pComposto, pLivro); }
    TGuiaGIAM Guia;
};

} // namespace tavir
