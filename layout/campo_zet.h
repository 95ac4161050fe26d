#pragma once

#include "layout/indice_chaves_p.h"
#include "layout/marcadores_perfil.h"
#include "platform/format/date_time.h"

#include <QChar>
#include <QDomDocument>
#include <QHash>
#include <QStringList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace tavir {

class TCamposZET;
class TContextoEnumerator;
class TContextoZET;
class TFuncaoCampoZET;
class TrtCampo;

//! One field of one record type: position, names, type, size and format, accepted values,
//! obligation and marker flags, and an optional field function.
class TCampoZET : public TMarcadoresPerfil
{
public:
    //! A blank definition (DoContexto true).
    explicit TCampoZET(TCamposZET *AOwner);
    //! A definition from attribute values; the format is analysed.
    TCampoZET(TCamposZET *AOwner, const QString &pIdRegistro, int pId, const QString &pDescricao,
              const QString &pDescricaoResumida, const QString &pNome, const QString &pValorPadrao,
              const QString &pMsgValorPadrao, const QString &pFormato, bool pObrigatorio, QChar pTipo,
              int pTamanho, int pDecimal, int pPreenchido, const QString &pReferencia);
    ~TCampoZET();
    TCampoZET(const TCampoZET &) = delete;
    TCampoZET &operator=(const TCampoZET &) = delete;

    //! The list that owns the definition.
    TCamposZET *Owner() const { return m_owner; }
    //! The layout context, through the owner; nullptr when there is none.
    TContextoZET *ContextoZET() const;

    //! Id of the record type the field belongs to.
    const QString &IdRegistro() const { return m_idRegistro; }
    void setIdRegistro(const QString &pIdRegistro);
    //! 1-based position of the field in its record's line (the record id is position 1).
    int Id() const { return m_id; }
    void setId(int pId);
    //! Field name; with IdRegistro it names the field in rules and look-ups.
    const QString &Nome() const { return m_nome; }
    void setNome(const QString &pNome);

    //! The field function, or nullptr.
    TFuncaoCampoZET *Funcao() const { return m_funcao.get(); }
    //! Replaces the field function (nullptr removes it).
    void setFuncao(std::unique_ptr<TFuncaoCampoZET> pFuncao);

    //! Clear, then copies the definition's values and a copy of Source's function.
    void Assign(const TCampoZET &Source);
    //! A copy owned by AOwner, or by this definition's owner when AOwner is nullptr.
    std::unique_ptr<TCampoZET> Clone(TCamposZET *AOwner) const;
    //! Empties the identity, format and sizes, unbinds the run-time field and clears the function.
    void Clear();
    //! Frees the function's condition.
    void limpaCondicoes();
    //! Derives TipoFormato, DescricaoFormato and DecimalFormato from Formato.
    void analisaFormato();
    //! Apelido + "_" + Nome; an empty Apelido first becomes "T101".
    QString NomeCompleto();

    //! '9' number, 'C' text, 'D' date, 'T' time, #0 without format.
    QChar TipoFormato() const { return m_tipoFormato; }
    //! "numérico", "alfanumérico", "data" or "hora".
    const QString &DescricaoFormato() const { return m_descricaoFormato; }
    //! Decimal places of a numeric mask.
    int DecimalFormato() const { return m_decimalFormato; }

    // The value of the current line, kept by the bound run-time field (ELayoutError without one).
    //! The value as the program reads it.
    QString AsString() const;
    void setAsString(const QString &Value);
    //! The value as an integer; raises EConvertError for a text that is no integer.
    int AsInteger() const;
    void setAsInteger(qint64 Value);
    //! The value as a number (0 when empty).
    long double AsFloat() const;
    void setAsFloat(long double Value);
    //! A DDMMYYYY value as a date.
    format::TDateTime AsDateTime() const;
    void setAsDateTime(format::TDateTime Value);
    //! A DDMMYYYY value as YYYYMMDD.
    QString AsYYYYMMDD() const;
    //! The value in its record-line form.
    QString AsStringConvenio() const;
    //! The value is empty.
    bool IsNull() const;

    //! Long description.
    QString Descricao;
    //! Short description, shown in critiques and forms.
    QString DescricaoResumida;
    //! Accepted values, each enclosed by "|"; empty: any value.
    QString ValorPadrao;
    //! Critique text for a value outside ValorPadrao.
    QString MsgValorPadrao;
    //! Format mask of the value.
    QString Formato;
    //! A value is required.
    bool Obrigatorio = false;
    //! 'C' text, 'N' number, 'D' date.
    QChar Tipo;
    //! Maximum length; 0: no limit.
    int Tamanho = 0;
    //! Decimal places.
    int Decimal = 0;
    //! Minimum length.
    int Preenchido = 0;
    //! Reference-table rule the value must satisfy; empty: none.
    QString Referencia;
    //! The field is a key column of its table.
    bool Key = false;
    //! Virtual field: no column in the text line.
    bool DaAplicacao = false;
    //! Created by the layout loaders.
    bool DoContexto = true;
    //! Alias of the database table of the field.
    QString Apelido;
    //! Index of the field in its table's field list.
    int IndListaCamposTabela = 0;
    //! The tax markers of the field.
    bool MarcadorISS = false, MarcadorICMS = false, MarcadorPETR = false, MarcadorIMUN = false,
         MarcadorIPI = false;
    //! Value the database layer stores when the field is null.
    QString ValorPadraoAplicacao;
    //! The bound run-time field (not owned).
    TrtCampo *RefCampoRunTime = nullptr;

    //! The 23 flags in file order (18 profile and document flags, then 5 tax markers).
    static const std::array<bool TCampoZET::*, 23> Marcadores;

private:
    friend class TCamposZET;
    TCamposZET *m_owner;
    QString m_idRegistro;
    int m_id = 0;
    QString m_nome;
    std::unique_ptr<TFuncaoCampoZET> m_funcao;
    QChar m_tipoFormato;
    QString m_descricaoFormato;
    int m_decimalFormato = 0;
};

//! All field definitions of a layout; owns them.
class TCamposZET
{
public:
    //! Raises ELayoutError without a context as owner.
    explicit TCamposZET(TContextoZET *AOwner);
    ~TCamposZET();
    TCamposZET(const TCamposZET &) = delete;
    TCamposZET &operator=(const TCamposZET &) = delete;

    //! The context that owns the list.
    TContextoZET *ContextoZET() const { return m_owner; }
    //! The number of definitions.
    int Count() const { return static_cast<int>(m_campos.size()); }
    //! The definition at Index; raises EListError outside the list.
    TCampoZET *getCampoZET(int Index) const
    {
        if (Index < 0 || Index >= Count())
            foraDaLista(Index);
        return m_campos[static_cast<size_t>(Index)].get();
    }
    //! Appends a definition, which the list then owns; returns its index.
    int add(std::unique_ptr<TCampoZET> pCampo);
    //! The first definition with that record id and position, or nullptr.
    TCampoZET *getCampoById(const QString &pRegID, int pID);
    //! The first definition with that record id and name (exact case), or nullptr.
    TCampoZET *getCampoByName(const QString &pRegID, const QString &pNome);
    //! Its index, or -1.
    int indexOf(const QString &pRegID, const QString &pNome);
    //! The definitions of record pRegID under each of a caller's fixed list of pQtd names
    //! (`nomeDe(i)` gives name i; nullptr where getCampoByName finds none), looked up once under
    //! the caller's key and kept while no definition is added, renamed or freed: per-line work
    //! then goes by position. A key always names the same record id and names.
    template <class NomeDe>
    const std::vector<TCampoZET *> &resolveNomes(quint64 pChave, const QString &pRegID, int pQtd, NomeDe nomeDe)
    {
        TResolucaoNomes &r = m_resolucoes[pChave];
        if (r.versao != m_versaoNomes || r.idRegistro != pRegID) {
            r.campos.resize(size_t(pQtd));
            for (int i = 0; i < pQtd; ++i)
                r.campos[size_t(i)] = getCampoByName(pRegID, nomeDe(i));
            r.idRegistro = pRegID;
            r.versao = m_versaoNomes;
        }
        return r.campos;
    }
    //! Frees every definition; the record types let go of them first.
    void Clear();
    //! Clear, then a Clone of each definition of Source.
    void Assign(const TCamposZET &Source);
    //! limpaCondicoes on every definition.
    void limpaCondicoesCampos();

    //! Reads the "campo" section and links each field to its record; false with the reason in pErro.
    bool carregarTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "campo" section, record by record; false with the reason in pErro.
    bool salvarTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;
    //! Reads campo.xml and links each field to its record; false with the reason in pErro.
    bool carregarXML(const QDomDocument &pXMLFile, QString &pErro);
    //! Appends the lines of campo.xml; false with the reason in pErro.
    bool salvarXML(QStringList &pXML, QString &pErro) const;

private:
    friend class TCampoZET;
    void liberaCampos();
    //! Raises EListError for an index outside the list.
    [[noreturn]] void foraDaLista(int Index) const;

    //! A name or record id changed, a definition came or went: resolved lists are stale.
    void mudouNomes()
    {
        m_porNome.invalida();
        ++m_versaoNomes;
    }

    struct TResolucaoNomes
    {
        quint64 versao = 0;
        QString idRegistro;
        std::vector<TCampoZET *> campos;
    };

    TContextoZET *m_owner;
    std::vector<std::unique_ptr<TCampoZET>> m_campos;
    internal::IndicePares m_porId;
    internal::IndicePares m_porNome;
    quint64 m_versaoNomes = 1;
    QHash<quint64, TResolucaoNomes> m_resolucoes;
};

//! Removes every LF, then writes every CR as "<br />".
QString codificaQuebrasLinha(const QString &text);
//! Writes every "<br />" (any letter case) as CR LF.
QString decodificaQuebrasLinha(const QString &text);

} // namespace tavir
