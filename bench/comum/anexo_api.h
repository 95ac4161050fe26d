#pragma once

// The engine's own interfaces, as the benchmarks that compare our layer against them attach.

#include "platform/firebird/fb_environment.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

namespace tavir::bench {

//! An attachment to `pBanco` as SYSDBA with no character set; `pProvedor` receives the provider
//! it came from, for the caller to release after detaching. Raises FbException.
inline Firebird::IAttachment *anexaApi(Firebird::ThrowStatusWrapper &st, const QString &pBanco,
                                       Firebird::IProvider *&pProvedor)
{
    using namespace Firebird;
    IMaster *master = FbEnvironment::master();
    IXpbBuilder *dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "NONE");
    pProvedor = master->getDispatcher();
    const QByteArray file = QFile::encodeName(pBanco);
    IAttachment *att = pProvedor->attachDatabase(&st, file.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    return att;
}

//! Detaches `pAnexo` (from anexaApi), releases its provider and disposes of the status.
inline void encerraApi(Firebird::ThrowStatusWrapper &st, Firebird::IAttachment *pAnexo, Firebird::IProvider *pProvedor)
{
    pAnexo->detach(&st);
    pProvedor->release();
    st.dispose();
}

//! The engine's message of a failure, as the benchmark's error.
inline void falhaApi(benchmark::State &state, const Firebird::FbException &e)
{
    char text[1024];
    FbEnvironment::master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    state.SkipWithError(text);
}

} // namespace tavir::bench
