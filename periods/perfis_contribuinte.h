#pragma once

#include "platform/firebird/fb_value.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavir {

class TDM;

namespace internal {
class Gravacao;
}

//! One profile row of a taxpayer, as the covering search reads it.
struct TLinhaPerfil
{
    int CODIGO_PERFIL = 0;
    QString PERFIL;
    QDate DATA_INICIAL, DATA_FINAL;
};

//! PRF_ICMS and PRF_ISS of a profile.
struct TFormasPerfil
{
    int PRF_ICMS = 0;
    int PRF_ISS = 0;
    bool operator==(const TFormasPerfil &) const = default;
};

//! The indicators a profile is written with.
struct TIndicadoresPerfil
{
    bool CodBfIcms = false, IndRidf = false, IndLMC = false, IndRV = false, IndRUDF = false, IndRI = false;
};

//! The flags the STDA profile reports.
struct TFlagsPerfilSTDA
{
    bool IcmsIntegral = false, IcmsIntermediario = false, SimplesNacional = false, Iss = false, CodBfIcms = false, IndRidf = false,
         IndLMC = false, IndRV = false, IndRUDF = false, IndRI = false;
};

//! The taxpayer profiles (table PERFIL): finding the profile that covers a date range and
//! writing profiles from profile letters. Each write is one transaction and restamps the row
//! checksums the main data module checks.
class TOperacoesPerfil
{
public:
    explicit TOperacoesPerfil(TDM &pDM);

    //! The first row (in the given order) with DATA_INICIAL <= start, DATA_FINAL >= end and
    //! letters; its position, or -1.
    static int linhaQueCobre(const std::vector<TLinhaPerfil> &pLinhas, QDate pInicio, QDate pFim);
    //! PRF_ICMS and PRF_ISS of profile letters; none for f and g together or none of f, g, i.
    static std::optional<TFormasPerfil> formasDasLetras(const QString &pPerfilFormatado);
    //! The letters of PRF_ICMS and PRF_ISS: f, g, h, i in that order; "t" for none.
    static QString ObterDescricaoPerfil(const FbValue &pPrfIcms, const FbValue &pPrfIss);
    //! True when the IE is one digit repeated over the state's inscription length.
    static bool IEFake(const QString &pIE, const QString &pUF);

    //! The STDA profile of one month (MMYYYY) for the taxpayer of that key, on a row of the month
    //! of its own: a row covering more than the month is split around it, else a row is added.
    //! The letters ("h") in pPerfilFormatado. False when the taxpayer does not exist or the row
    //! could not be saved (the error was shown).
    bool setarPerfilSTDA(int pContribuinte, const QString &pPeriodoFiscal, QString &pPerfilFormatado);
    //! The STDA columns on a row of exactly the range for the taxpayer (by IE): a covering row is
    //! split around the range and keeps its letters, else a row is added. False when the taxpayer
    //! does not exist or saving failed.
    bool setarPerfilSTDA(const QString &pInscEstadual, QDate pDataInicio, QDate pDataFim, TFlagsPerfilSTDA &pFlags,
                         QString &pPerfilFormatado);
    //! What the first setarPerfilSTDA would give, writing nothing: "h", or false when the
    //! taxpayer does not exist or the period is not a month.
    bool calculaPerfilSTDA(int pContribuinte, const QString &pPeriodoFiscal, QString &pPerfilFormatado);
    //! What the second setarPerfilSTDA would give, writing nothing: the covering row's letters,
    //! else "h"; the flags as it sets them. False when the taxpayer does not exist.
    bool calculaPerfilSTDA(const QString &pInscEstadual, QDate pDataInicio, QDate pDataFim, TFlagsPerfilSTDA &pFlags,
                           QString &pPerfilFormatado);
    //! Writes the STDA profile of [pDataInicio, pDataFim] with the letters in the caller's
    //! transaction: a row covering more is split (the days before and after keep rows of their
    //! own with its values), a row of exactly the range is rewritten, else a row is added. The
    //! key of the range's row.
    int gravaPerfilSTDA(internal::Gravacao &g, int pContribuinte, QDate pDataInicio, QDate pDataFim, const QString &pLetras);
    //! The profile datasets of the data module read the rows anew.
    void reabrePerfis();
    //! Writes a profile from its letters on the covering row, else on a new one; errors reach the caller.
    void adicionarPerfilContribuinte(const QString &pInscEstadual, const QString &pPerfilFormatado, QDate pDataInicio,
                                     QDate pDataFim, const TIndicadoresPerfil &pIndicadores, bool Importacao);
    //! The key of the taxpayer's (by IE) profile covering the range; a placeholder IE outside an
    //! import gets a copy of its first profile for the range. None when there is none.
    std::optional<int> localizaRegistroPerfilContribuinte(const QString &pInscEstadual, QDate pDataInicio, QDate pDataFim,
                                                          bool Importacao);

    //! Error texts shown when a profile cannot be saved.
    std::function<void(const QString &)> OnErro;

private:
    struct Contribuinte
    {
        int chave = 0;
        QString uf;
    };
    std::optional<Contribuinte> localizaContribuinte(const QString *pIE, int pChave);

    TDM &m_dm;
};

} // namespace tavir
