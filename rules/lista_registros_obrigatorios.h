#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

class TListaRegistrosObrigatorios;
class TRegistroZET;
class TValidadorZET;

//! One (conditioning record, required record) pair of an obligation condition: whether the
//! required record is awaited, and where and with which values the requirement arose.
class TItemListaRegistrosObrigatorios
{
public:
    //! Not required, empty message, room for the values of pIdRegistro's fields.
    TItemListaRegistrosObrigatorios(TListaRegistrosObrigatorios *pOwner, const QString &pIdRegistro,
                                    const QString &pIdRegistroObrigatorio, int pNivelRegistroObrigatorio,
                                    int pOrdemRegistroObrigatorio, bool pRegistroPertenceAHierarquia,
                                    int pQtdCampos);

    //! The list it belongs to.
    TListaRegistrosObrigatorios *Owner() const { return m_owner; }
    //! The conditioning record type.
    const QString &IdRegistro() const { return m_idRegistro; }
    //! The required record type.
    const QString &IdRegistroObrigatorio() const { return m_idRegistroObrigatorio; }
    //! Nivel of the required record type.
    int NivelRegistroObrigatorio() const { return m_nivelRegistroObrigatorio; }
    //! Ordem of the required record type.
    int OrdemRegistroObrigatorio() const { return m_ordemRegistroObrigatorio; }
    //! The conditioning record is an ancestor of the required one (and may repeat).
    bool RegistroPertenceAHierarquia() const { return m_registroPertenceAHierarquia; }
    //! Critique text (the rule's general message).
    const QString &Mensagem() const { return m_mensagem; }
    void setMensagem(const QString &p) { m_mensagem = p; }
    //! The rule's expression text.
    const QString &Regra() const { return m_regra; }
    void setRegra(const QString &p) { m_regra = p; }
    //! The rule's name.
    const QString &RegraNome() const { return m_regraNome; }
    void setRegraNome(const QString &p) { m_regraNome = p; }
    //! The required record is awaited.
    bool Requerido() const { return m_requerido; }
    //! Also keeps the owner's count of awaited items right.
    void setRequerido(bool p);
    //! Line number where the rule fired.
    qint64 NumLin() const { return m_numLin; }
    //! Offset of that line.
    qint64 Offset() const { return m_offset; }
    //! Values of the topmost record's fields when the rule fired.
    const QStringList &ValoresCampo() const { return m_valoresCampo; }

private:
    friend class TListaRegistrosObrigatorios;
    TListaRegistrosObrigatorios *m_owner;
    QString m_idRegistro;
    QString m_idRegistroObrigatorio;
    QString m_mensagem;
    QString m_regra;
    QString m_regraNome;
    bool m_requerido = false;
    int m_ordemRegistroObrigatorio;
    int m_nivelRegistroObrigatorio;
    bool m_registroPertenceAHierarquia;
    qint64 m_numLin = 0;
    qint64 m_offset = 0;
    QStringList m_valoresCampo;
    // resolved once at build time: the conditioning, required and topmost record types
    TRegistroZET *m_regR = nullptr;
    TRegistroZET *m_regO = nullptr;
    TRegistroZET *m_regRoot = nullptr;
};

//! The records that become obligatory when a line of another record says so, reported when the
//! file moves past the place where they should have appeared.
class TListaRegistrosObrigatorios
{
public:
    //! Raises TavirError "Proprietario deve ser um object da classe TValidadorZET" without owner.
    explicit TListaRegistrosObrigatorios(TValidadorZET *AOwner);
    ~TListaRegistrosObrigatorios();
    TListaRegistrosObrigatorios(const TListaRegistrosObrigatorios &) = delete;
    TListaRegistrosObrigatorios &operator=(const TListaRegistrosObrigatorios &) = delete;

    //! The validator.
    TValidadorZET *Owner() const { return m_owner; }
    //! The number of items.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! Destroys every item.
    void clear();
    //! Rebuilds the items from the obligation conditions of the validator's context; a rule
    //! naming an id not in the layout raises "Erro na regra "<name>"".
    void inicializaLista();
    //! Appends one item for the pair; returns its index.
    int add(const QString &pIdRegistro, const QString &pIdRegistroObrigatorio);
    //! Satisfies the items awaiting pRegZET, then reports those whose place has passed.
    void verificarRegistroObrigatorio(TRegistroZET *pRegZET);
    //! Marks the items whose rule fires on the current line of pRegZET.
    void avaliarCondicaoObrigatorio(TRegistroZET *pRegZET);
    //! Every item not required, message emptied.
    void desmarcaRegistrosRequeridos();
    //! The item of that pair, or nullptr.
    TItemListaRegistrosObrigatorios *getTItemByKey(const QString &pIdReg, const QString &pIdRegObr) const;
    //! The item at index, or nullptr outside the list.
    TItemListaRegistrosObrigatorios *getItem(int index) const;
    //! Puts value in place of the item at index (the old one is destroyed); raises ERangeError
    //! outside the list, and for ids not in the layout as add does, the list then unchanged.
    void setItem(int index, std::unique_ptr<TItemListaRegistrosObrigatorios> value);

private:
    friend class TItemListaRegistrosObrigatorios;
    void reporta(TItemListaRegistrosObrigatorios &pItem);
    void recontaRequeridos();

    TValidadorZET *m_owner;
    std::vector<std::unique_ptr<TItemListaRegistrosObrigatorios>> m_itens;
    // items by conditioning and by required record type (indexes into m_itens)
    std::vector<std::vector<int>> m_porCondicionante;
    std::vector<std::vector<int>> m_porObrigatorio;
    int m_qtdRequeridos = 0;
    // No item before this index is required: the walk of verificarRegistroObrigatorio starts here.
    size_t m_primeiroRequerido = 0;
};

} // namespace tavir
