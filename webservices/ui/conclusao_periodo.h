#pragma once

// The run that concludes the open period: verify the stored checksums, export the record files
// of the own state and of the chosen substitute states, sign them in one signer run, check the
// texts unchanged, build the capsules, record the generations and lock the period. Every path
// removes the run's text, signed, signature, index-information and request files.

#include "media/arquivo_gerado.h"
#include "webservices/ui/parametros_assinatura.h"

#include <QString>

#include <functional>

class QGroupBox;
class QWidget;

namespace tavir {

class TDM;
class TDMConsultasPesquisa;

class TConclusaoPeriodo
{
public:
    TConclusaoPeriodo(TDM &pDM, TDMConsultasPesquisa &pConsultas);

    //! The three stages: 0 generation, 1 signing and media, 2 recording.
    std::function<void(int pEstagio, bool pOk, const QString &pTexto)> OnEstagio;
    //! The status bar and the wait message.
    std::function<void(const QString &)> OnStatus, OnEspera;
    //! The run goes past the questions: the previous run's work is removed (the form hides its
    //! stage indicators).
    std::function<void()> OnInicio;
    //! Where the export draws its progress and lists its critiques (none: its own window).
    QGroupBox *GrupoGeracao = nullptr;
    QWidget *AbaErros = nullptr;
    //! The folder the capsules go to (the data folder's "MidiaTAVIR/<registration>/<YYYYMM>").
    QString PastaMidia;
    //! The system's short name.
    QString SiglaSistema = QStringLiteral("TAVIR");

    //! One run; true when the period was recorded and locked.
    bool executa();

    //! The export of the last run failed (its work is released when the form closes).
    bool ExportacaoFalhou() const { return m_exportacaoFalhou; }
    TArquivosGerados &Arquivos() { return m_arquivos; }
    const TParametrosAssinatura &Parametros() const { return m_parametros; }
    //! The signing time of the last recorded signature of a successful run; empty when unsigned.
    const QString &AssinadoEm() const { return m_assinadoEm; }
    //! Lets the export release the work of its failed run (the form does it when it closes).
    void liberaExportacao();

private:
    void estagio(int pEstagio, bool pOk, const QString &pTexto);
    void status(const QString &pTexto);
    void espera(const QString &pTexto);
    void limpeza(const QString &pCertificado);
    QString pastaMidiaPadrao() const;

    TDM &m_dm;
    TDMConsultasPesquisa &m_consultas;
    TArquivosGerados m_arquivos;
    TParametrosAssinatura m_parametros;
    bool m_exportacaoFalhou = false;
    QString m_assinadoEm;
};

} // namespace tavir
