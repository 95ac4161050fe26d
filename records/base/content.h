#pragma once

#include <QString>
#include <QtGlobal>

namespace tavir {

//! A text of at most 60 characters; a longer one is cut when stored.
class TKey
{
public:
    TKey() = default;
    //! The first 60 characters of the text.
    TKey(const QString &texto) : m_texto(texto.left(kCapacidade)) {}
    //! The stored text.
    const QString &texto() const noexcept { return m_texto; }
    friend bool operator==(const TKey &, const TKey &) = default;

    //! Characters a key holds.
    static constexpr int kCapacidade = 60;

private:
    QString m_texto;
};

//! The plain record that keyed contents exchange.
struct TContentRecord
{
    TKey Key;
    qint32 Right = 0;
    TKey Valor;
};

//! Base of keyed content: a kind text and a key that orders and identifies the content.
class TContent
{
public:
    //! Kind "Indefinido".
    TContent();
    //! The given kind, stored as it is.
    explicit TContent(const QString &Kind);
    virtual ~TContent();
    TContent(const TContent &) = delete;
    TContent &operator=(const TContent &) = delete;

    //! The key text, as messages show it.
    virtual QString Key() const = 0;
    //! The text keys are compared by: Key, or the key's parts joined by a separator that no
    //! field holds, so that parts running together cannot make two keys equal.
    virtual QString ChaveComparacao() const { return Key(); }
    //! The kind text.
    virtual QString Kind() const { return FKind; }
    virtual int RecordSize() const = 0;
    //! Stores the kind text.
    virtual void setKind(const QString &Value) { FKind = Value; }
    virtual void setRecordSize(int Value) = 0;
    //! This key sorts before Target's.
    virtual bool Less(const TContent &Target) const = 0;
    //! This key equals Target's.
    virtual bool Equal(const TContent &Target) const = 0;
    //! This key sorts after Target's.
    virtual bool Great(const TContent &Target) const = 0;
    virtual TContentRecord ToContentRecord(int ItemRight) const = 0;
    virtual void FromContentRecord(const TContentRecord &Value) = 0;

protected:
    QString FKind;
};

} // namespace tavir
