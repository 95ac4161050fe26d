#pragma once

#include "platform/ui/pausa_janela.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

namespace tavir {

//! The body of the small windows that do their work by themselves once shown: no close button,
//! the "Aguarde alguns instantes..." label over the progress bar, and the single-shot timer of
//! pEsperaMs that starts the work in pAoDisparar. The window keeps them in its lblAguarde, pgBar
//! and TimerX.
template <class TJanela>
void montaJanelaAguarde(TJanela &pJanela, const QString &pNome, const QString &pTitulo, int pEsperaMs, void (TJanela::*pAoDisparar)())
{
    pJanela.setObjectName(pNome);
    pJanela.setWindowTitle(pTitulo);
    pJanela.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *l = new QVBoxLayout(&pJanela);
    pJanela.lblAguarde = new QLabel(QStringLiteral("Aguarde alguns instantes..."), &pJanela);
    pJanela.lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    pJanela.pgBar = new QProgressBar(&pJanela);
    pJanela.pgBar->setObjectName(QStringLiteral("pgBar"));
    l->addWidget(pJanela.lblAguarde);
    l->addStretch();
    l->addWidget(pJanela.pgBar);
    pJanela.TimerX = new QTimer(&pJanela);
    pJanela.TimerX->setSingleShot(true);
    pJanela.TimerX->setInterval(pausaJanela(pEsperaMs));
    QObject::connect(pJanela.TimerX, &QTimer::timeout, &pJanela, pAoDisparar);
    pJanela.resize(360, 90);
}

} // namespace tavir
