#pragma once

#include <QDialog>

class QLabel;

namespace tavir {

class TFileVersionInformation;

//! The about box: the product's picture, the program, rules and state-settings versions and the
//! product's site.
class TfrmSobre : public QDialog
{
    Q_OBJECT
public:
    //! pVersaoRegras: the loaded layout's version; pRuf: the state settings' version; pSite: the
    //! site's address without "http://".
    TfrmSobre(const TFileVersionInformation &pVersao, const QString &pVersaoRegras, const QString &pRuf,
              const QString &pSite, QWidget *pPai = nullptr);

    //! The address the link opens: "http://" and the site.
    QString enderecoSite() const;
    //! Opens the site in the default browser.
    void Label1Click();

    QLabel *lblVersao;
    QLabel *lblRegras;
    QLabel *lblRegraUF;
    QLabel *Label1;

private:
    QString m_site;
};

} // namespace tavir
