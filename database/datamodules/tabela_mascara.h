#pragma once

#include <QChar>
#include <QString>

#include <map>
#include <memory>

namespace tavir {

//! One row of the mask dictionary MASCARA: how one field of one table is shown and limited.
class TCampoMascara
{
public:
    //! The field's name, upper case.
    QString Campo;
    //! Position of the field.
    int Ordem = 0;
    //! The field class the row was made for.
    QString ClassType;
    //! Digits of the field (integers: digits; decimals: total digits).
    int Tamanho = 0;
    //! Decimals.
    int Precisao = 0;
    //! Special marker.
    QChar Especial;
    //! Display picture.
    QString DisplayFormat;
    //! Edit picture.
    QString EditFormat;
    //! Edit mask.
    QString EditMask;
    //! Registered by hand.
    QChar CadManual;
    //! Up to date.
    QChar Atual;
};

//! The fields of one table's masks, by field name (exact comparison).
class TArvoreBinariaCampoMascara
{
public:
    //! Adds a field, replacing one of the same Campo; the map owns it.
    void add(std::unique_ptr<TCampoMascara> campo);
    //! The field of that name, or null.
    TCampoMascara *get(const QString &campo) const;
    //! Number of fields.
    int count() const noexcept { return int(m_items.size()); }

private:
    std::map<QString, std::unique_ptr<TCampoMascara>> m_items;
};

//! The masks of one dataset: its name and its fields.
class TTabelaMascara
{
public:
    //! A table of masks for the dataset of that name.
    explicit TTabelaMascara(const QString &tabela) : Tabela(tabela) {}

    //! The dataset's name.
    QString Tabela;
    //! Adds a field, replacing one of the same Campo.
    void addCampo(std::unique_ptr<TCampoMascara> campo) { m_campos.add(std::move(campo)); }
    //! The field of that name (exact), or null.
    TCampoMascara *getCampo(const QString &campo) const { return m_campos.get(campo); }
    //! Number of fields.
    int CamposCount() const noexcept { return m_campos.count(); }

private:
    TArvoreBinariaCampoMascara m_campos;
};

//! The mask index: datasets already looked up in MASCARA, by dataset name (exact comparison).
//! It grows with every dataset opened and lives as long as the data module.
class TArvoreBinariaTabelaMascara
{
public:
    //! Adds a table, replacing one of the same name; the index owns it.
    void add(std::unique_ptr<TTabelaMascara> tabela);
    //! The table of that dataset name, or null.
    TTabelaMascara *get(const QString &tabela) const;
    //! Number of tables.
    int count() const noexcept { return int(m_items.size()); }

private:
    std::map<QString, std::unique_ptr<TTabelaMascara>> m_items;
};

} // namespace tavir
