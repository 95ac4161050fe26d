#pragma once

// What the conclusion of a period ("Encerrar \ Gerar Documento") decides before it writes, signs
// and packs the record files: the states to write, the own state's identification mechanism, the
// notice of the steps, whether to sign without asking, and the check that the signing left the
// text files as they were written.

#include <QString>

#include <vector>

namespace tavir {

class TArquivosGerados;
class TChecksum;
class TDM;
class TDMConsultasPesquisa;

//! The choices of one run for the open period.
struct TParametrosAssinatura
{
    //! "T121_UF = 'AL' OR T121_UF = 'BA'": the states the export writes.
    QString FiltroUF;
    //! The own state's identification mechanism (one character; empty when unknown).
    QString TipoAutenticacaoOrigem;
    //! The period has substitute registrations.
    bool TEmIESubstituta = false;
    //! Only the own state's file is written.
    bool ApenasOrigem = false;
};

//! One row of the states grid as the parameters read it.
struct TLinhaUFAssinatura
{
    QString uf;
    //! "S" when the row is ticked to sign (again).
    QString checkAssinar;
    //! The latest transmission of the state as text; empty when never transmitted.
    QString dataTransmissao;
};

//! The state part of the parameters from the grid's rows (pListaAberta false: no list at all).
//! A transmitted state is left out unless ticked to sign again.
void preencheFiltroUF(TParametrosAssinatura &pParametros, const std::vector<TLinhaUFAssinatura> &pLinhas,
                      bool pListaAberta);

//! The parameters of the open period: the query module's substitute list (when open) and the own
//! state's mechanism from config_uf.ini. False, with the error box shown, when the settings cannot
//! be read: the run cannot know whether to ask about signing and stops.
bool preencheParametrosAssinatura(TDM &pDM, TDMConsultasPesquisa &pConsultas, TParametrosAssinatura &pParametros);

//! The notice of what the conclusion does: five numbered steps, or four (without writing the text
//! file) when the generation already has transmissions.
QString textoAvisoConclusao(const QString &pSistema, bool pComTransmissoes);

//! True when the files are signed without asking: mechanism "C" (any case) or substitute
//! registrations.
bool assinaSemPerguntar(const TParametrosAssinatura &pParametros);

//! Before signing: each generated file's text CRC-32 into its record and the text's MD5 into its
//! receipt's "Arquivo_Hash". Files whose text is missing are left alone.
void registraResumosTexto(TArquivosGerados &pArquivos, TChecksum &pChecksum);
//! After signing: true when every text file still has the CRC-32 taken before.
bool textosInalterados(const TArquivosGerados &pArquivos, TChecksum &pChecksum);

} // namespace tavir
