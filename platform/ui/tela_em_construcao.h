#pragma once

#include <QDialog>

namespace tavir {

//! The placeholder of a screen that is not built yet: a fixed window with one label.
class TfrmTelaEmConstrucao : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTelaEmConstrucao(QWidget *pPai = nullptr);
};

} // namespace tavir
