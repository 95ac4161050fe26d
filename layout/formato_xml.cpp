// The XML forms of profiles, blocks, record types, fields, field functions, groupers and rules: the
// files perfil.xml, bloco.xml, registro.xml and campo.xml of the layout's authoring path.

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "layout/leitura_xml_p.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <array>

namespace tavir {

namespace {

using internal::atributoXML;
using internal::elementoXML;

// The loaders that compare text test for exactly Y, so a lower-case y or an S reads as false
// there.
QString yn(bool valor) { return valor ? QStringLiteral("Y") : QStringLiteral("N"); }

QString texto(const QDomNode &no, const char *nome) { return obtemValorAtributoXML(no, QString::fromLatin1(nome)); }

// Used where blank text has to count as empty: a blank rule name gets a default one, and a blank
// idregistroobrigatorio decides which condition of the record receives the rule.
QString textoAparado(const QDomNode &no, const char *nome) { return tiraEspacos(texto(no, nome)); }

// The 23 flags of a field under the element names campo.xml gives them.
const std::array<const char *, 23> kNomesMarcadores = {
    "Entrada_ICMS_P", "Entrada_ICMS_M", "Entrada_SN",    "Entrada_ISS",     "Saida_ICMS_P", "Saida_ICMS_M",
    "Saida_SN",       "Saida_ISS",      "DocD_E_1Via",   "DocD_E_Digitado", "DocD_E_Imagem", "DocD_E_2Via",
    "DocD_E_Ext",     "DocD_S_1Via",    "DocD_S_Digitado", "DocD_S_Imagem", "DocD_S_2Via",  "DocD_S_Ext",
    "MarcadorISS",    "MarcadorICMS",   "MarcadorPETR",  "MarcadorIMUN",    "MarcadorIPI"};

// The factors of a rule element, as the rule's own constructor stores them.
void leFatoresXML(TRegra &regra, const QDomElement &eRegra)
{
    // The factor id comes from the element's attribute, the rest from elements found by name.
    // Nothing in the XML supplies the two arguments after the factor text, so they are passed as
    // an empty text and -1. The regra receives ownership of each factor.
    for (const QDomElement &f : internal::filhos(obtemAtributoXML(eRegra, QStringLiteral("fatores"))))
        regra.addFator(std::make_unique<TFator>(internal::primeiroAtributo(f), texto(f, "regrafator"), QString(), -1,
                                                texto(f, "mensagemfator"), texto(f, "documentacaofator")));
}

} // namespace

// --- Rules -----------------------------------------------------------------------------------

void TCondicao::salvaXML(QStringList &pXML) const
{
    // A condition without rules writes nothing at all, not even an empty regras element. The
    // callers write their own wrapper around this call, so that wrapper still appears.
    if (m_regras.empty())
        return;
    pXML << QStringLiteral("<regras>");
    for (const auto &r : m_regras) {
        pXML << QStringLiteral("  <regra>");
        // Both rule readers look these elements up by name, so their order is free. The names must
        // match the ones in carregarRegistroXML and TFuncaoCampoZET::carregaXML. A rule that was
        // loaded without a name is saved with the default name it got then.
        pXML << elementoXML(5, "nome", r->Nome) << elementoXML(5, "tipovalidacao", r->TipoValidacao)
             << elementoXML(5, "perfilvalidacao", r->PerfilValidacao)
             << elementoXML(5, "obrigatoriedade", r->Obrigatoriedade) << elementoXML(5, "regrageral", r->RegraGeral)
             << elementoXML(5, "mensagemgeral", r->MensagemGeral)
             << elementoXML(5, "documentacaogeral", r->DocumentacaoGeral)
             << elementoXML(5, "idregistroobrigatorio", r->IdRegistroObrigatorio)
             << elementoXML(5, "idregistrocritica", r->IdRegistroCritica)
             << elementoXML(5, "idcampocritica", r->IdCampoCritica) << elementoXML(5, "idcamporegra", r->IdCampoRegra);
        // The element is left out for a rule without factors; leFatoresXML loops over its
        // children, so none are added on reading.
        if (r->Count() > 0) {
            pXML << QStringLiteral("     <fatores>");
            for (int j = 0; j < r->Count(); ++j) {
                const TFator *f = r->getItem(j);
                pXML << QStringLiteral("       <fator id=\"%1\">").arg(atributoXML(f->Idfator))
                     << elementoXML(9, "regrafator", f->RegraFator) << elementoXML(9, "mensagemfator", f->MensagemFator)
                     << elementoXML(9, "documentacaofator", f->DocumentacaoFator)
                     << QStringLiteral("       </fator>");
            }
            pXML << QStringLiteral("     </fatores>");
        }
        pXML << QStringLiteral("  </regra>");
    }
    pXML << QStringLiteral("</regras>");
}

// --- Profiles and blocks ---------------------------------------------------------------------

bool TPerfis::carregarPerfis(const QDomDocument &pXML, QString &pErro)
{
    // The method reports no failure of its own, and it does not clear the list itself: the
    // profiles read are added through addPerfil.
    pErro.clear();
    for (const QDomElement &e : internal::elementosPorCaminho(pXML, {QStringLiteral("Perfis"), QStringLiteral("Perfil")})) {
        const QList<QDomElement> f = internal::filhos(e);
        // Children are taken by position, not by name. A position past the last child gives an
        // empty text, so a short element still loads. Texts are put in upper case here.
        auto filho = [&f](int i) { return i < f.size() ? obtemTextoNoXML(f[i]).toUpper() : QString(); };
        // The type is the third child. With the children "adm", "Administrador" and "p", the
        // profile gets the texts ADM and ADMINISTRADOR and the type P. A blank type becomes a null
        // character, and testing for it first keeps tipo[0] from indexing an empty text.
        const QString tipo = filho(2);
        addPerfil(internal::primeiroAtributo(e), filho(0), tiraEspacos(tipo).isEmpty() ? QChar() : tipo[0], filho(1));
    }
    return true;
}

// Writes Sigla, descricao and tipoperfil in exactly the order carregarPerfis reads them, as
// children 0, 1 and 2. Inserting or moving an element here would shift the values on the next
// load, whatever the element is called.
bool TPerfis::salvarPerfis(QStringList &pXML, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pXML << internal::declaracaoXML() << QStringLiteral("<Perfis>");
        for (const auto &p : m_perfis)
            pXML << QStringLiteral("  <Perfil id=\"%1\">").arg(atributoXML(p->Id())) << elementoXML(4, "Sigla", p->Sigla)
                 << elementoXML(4, "descricao", p->Descricao)
                 << elementoXML(4, "tipoperfil", internal::textoCaractere(p->Tipo_Perfil()))
                 << QStringLiteral("  </Perfil>");
        pXML << QStringLiteral("</Perfis>");
    });
}

bool TBlocos::carregarBlocos(const QDomDocument &pXML, QString &pErro)
{
    // As with the profiles, the blocks are added to the list without clearing it here.
    pErro.clear();
    for (const QDomElement &e : internal::elementosPorCaminho(pXML, {QStringLiteral("blocos"), QStringLiteral("bloco")})) {
        const QList<QDomElement> f = internal::filhos(e);
        // Gives the upper-case text of the child at position i, or an empty text when the element
        // has fewer children.
        auto filho = [&f](int i) { return i < f.size() ? obtemTextoNoXML(f[i]).toUpper() : QString(); };
        // The argument order differs from the file order: the children are nome, descricao,
        // IdLayout and obrigatorio, at positions 0 to 3, and are passed as 0, 3, 2, 1.
        addBloco(internal::primeiroAtributo(e), filho(0), filho(3), filho(2), filho(1));
    }
    return true;
}

// The four children must keep this order, because carregarBlocos identifies them by position
// alone.
bool TBlocos::salvarBlocos(QStringList &pXML, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pXML << internal::declaracaoXML() << QStringLiteral("<blocos>");
        for (const auto &b : m_blocos)
            pXML << QStringLiteral("  <bloco id=\"%1\">").arg(atributoXML(b->Id())) << elementoXML(4, "nome", b->Nome())
                 << elementoXML(4, "descricao", b->Descricao) << elementoXML(4, "IdLayout", b->Layout)
                 << elementoXML(4, "obrigatorio", b->Obrigatorio) << QStringLiteral("  </bloco>");
        pXML << QStringLiteral("</blocos>");
    });
}

// --- Record types ----------------------------------------------------------------------------

void TRegistrosZET::carregarRegistroXML(const QDomElement &pRegistro)
{
    const QString ocorrencia = texto(pRegistro, "ocorrencia");
    // The record joins the list first and is filled in afterwards through the returned pointer, so
    // a failure further down leaves a partly filled record in the list.
    TRegistroZET *r = add();
    // The id is set before the rules are read, since it becomes part of the default rule name
    // below.
    r->setId(pRegistro.attribute(QStringLiteral("id")));
    r->Descricao = texto(pRegistro, "descricao");
    r->DescricaoResumida = texto(pRegistro, "descricaoresumida");
    r->Nivel = obtemValorAtributoXMLInteiro(pRegistro, QStringLiteral("nivel"));
    r->QtdCampos = obtemValorAtributoXMLInteiro(pRegistro, QStringLiteral("campos"));
    r->QtdCamposAdicionais = obtemValorAtributoXMLInteiro(pRegistro, QStringLiteral("camposadcionais"));
    // Only the first character counts, and a blank text falls back to 1. The blank test comes
    // first because ocorrencia[0] needs a text that is not empty.
    r->setOcorrencia(tiraEspacos(ocorrencia).isEmpty() ? QLatin1Char('1') : ocorrencia[0]);
    r->Obrigatorio = texto(pRegistro, "obrigatorio") == QLatin1String("Y");
    r->IdBloco = texto(pRegistro, "idBloco");
    r->CamposChave = texto(pRegistro, "chave");
    r->Obrigatoriedades = texto(pRegistro, "obrigatoriedades");
    r->IdPai = texto(pRegistro, "IdPai");
    r->Importacao = obtemValorAtributoXMLBooleano(pRegistro, QStringLiteral("importacao"));
    // Both elements hold rules of the same shape, so one loop reads them. The quebra rules come
    // first, which fixes the order in which rules reach a condition.
    for (const char *elemento : {"quebra", "registro_obrigatorio"}) {
        const QDomNode condicao = obtemAtributoXML(pRegistro, QString::fromLatin1(elemento));
        for (const QDomElement &eRegra : internal::filhos(obtemAtributoXML(condicao, QStringLiteral("regras")))) {
            QString nome = textoAparado(eRegra, "nome");
            // The same default name is given to rules of either element, so it does not tell where
            // a rule ended up.
            if (nome.isEmpty())
                nome = QStringLiteral("Regra de Registro Obrigatorio do Registro  ") + r->Id();
            // The empty text and the -1 after the general rule text fill arguments for which the
            // XML has no element. The ids are trimmed, unlike the other texts, so that an id made
            // of spaces counts as none.
            auto regra = std::make_unique<TRegra>(
                nome, texto(eRegra, "tipovalidacao"), texto(eRegra, "perfilvalidacao"), texto(eRegra, "obrigatoriedade"),
                texto(eRegra, "regrageral"), QString(), -1, texto(eRegra, "mensagemgeral"),
                texto(eRegra, "documentacaogeral"), textoAparado(eRegra, "idregistroobrigatorio"),
                textoAparado(eRegra, "idregistrocritica"), textoAparado(eRegra, "idcampocritica"),
                textoAparado(eRegra, "idcamporegra"));
            // The factors are added while the rule is still held here, before addRegra takes it
            // over.
            leFatoresXML(*regra, eRegra);
            // Where a rule goes follows what it says, not the element it stood in.
            const bool obrigatoria = !regra->IdRegistroObrigatorio.isEmpty();
            // A condition is created when its first rule arrives, so a record without such rules
            // keeps none and salvarXML leaves the element out. For example, a rule inside quebra
            // that has an idregistroobrigatorio goes to the mandatory-record condition, and the
            // next save writes it under registro_obrigatorio.
            if (obrigatoria && !r->CondicaoRegistroObrigatorio())
                r->setCondicaoRegistroObrigatorio(std::make_unique<TCondicao>());
            // Conditions that already exist are kept, so further rules are appended to them and do
            // not replace them.
            if (!obrigatoria && !r->CondicaoQuebra())
                r->setCondicaoQuebra(std::make_unique<TCondicao>());
            (obrigatoria ? r->CondicaoRegistroObrigatorio() : r->CondicaoQuebra())->addRegra(std::move(regra));
        }
    }
}

// Loads the record types one by one through carregarRegistroXML, inside the section helper that is
// given pErro.
bool TRegistrosZET::carregarXML(const QDomDocument &pXML, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        for (const QDomElement &e : internal::elementosPorCaminho(pXML, {QStringLiteral("registro")}))
            carregarRegistroXML(e);
        // Runs once, after the loop, when the records of the whole document are in the list and an
        // IdPai can name one that stood further down.
        verificaHierarquia();
    });
}

// Writes the records in list order. The elements after the fixed ones are optional and appear only
// when the record has something to put in them.
bool TRegistrosZET::salvarXML(QStringList &pXML, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pXML << internal::declaracaoXML() << QStringLiteral("<registros>");
        for (const auto &r : m_registros) {
            pXML << QStringLiteral("  <registro id=\"%1\">").arg(atributoXML(r->Id()))
                 << elementoXML(4, "descricao", r->Descricao) << elementoXML(4, "descricaoresumida", r->DescricaoResumida)
                 << elementoXML(4, "nivel", QString::number(r->Nivel))
                 << elementoXML(4, "ocorrencia", internal::textoCaractere(r->Ocorrencia()))
                 << elementoXML(4, "obrigatorio", yn(r->Obrigatorio)) << elementoXML(4, "IdPai", r->IdPai)
                 << elementoXML(4, "IdBloco", r->IdBloco) << elementoXML(4, "obrigatoriedades", r->Obrigatoriedades)
                 << elementoXML(4, "campos", QString::number(r->QtdCampos));
            // A key of spaces counts as no key, and the element is then omitted.
            if (!tiraEspacos(r->CamposChave).isEmpty())
                pXML << elementoXML(4, "chave", r->CamposChave);
            if (r->QtdCamposAdicionais > 0)
                pXML << elementoXML(4, "camposadcionais", QString::number(r->QtdCamposAdicionais));
            // The wrapper depends on the condition existing, not on it having rules; an existing
            // but empty condition gives an empty quebra element.
            if (r->CondicaoQuebra()) {
                pXML << QStringLiteral("    <quebra>");
                r->CondicaoQuebra()->salvaXML(pXML);
                pXML << QStringLiteral("    </quebra>");
            }
            if (r->CondicaoRegistroObrigatorio()) {
                pXML << QStringLiteral("    <registro_obrigatorio>");
                r->CondicaoRegistroObrigatorio()->salvaXML(pXML);
                pXML << QStringLiteral("    </registro_obrigatorio>");
            }
            pXML << QStringLiteral("  </registro>");
        }
        pXML << QStringLiteral("</registros>");
    });
}

// --- Groupers and field functions ------------------------------------------------------------

void TFuncaoAgrupadores::carregaXML(const QDomElement &pAgrupadores)
{
    // Elements are found by name, and the values go to addAgrupador, whose constructor turns the
    // texts into upper case. Groupers are appended, so their order in the file becomes their
    // index.
    for (const QDomElement &a : internal::filhos(pAgrupadores))
        addAgrupador(texto(a, "nome"), texto(a, "soma"), texto(a, "chave"), texto(a, "chavepai"), texto(a, "condicao"),
                     obtemValorAtributoXMLBooleano(a, QStringLiteral("limpanaquebra")), texto(a, "idregistroquebra"),
                     TFuncaoAgrupador::traduzOperacaoAgrupadorDeString(texto(a, "operacaoagrupador")));
}

// Writes the agrupar elements only; the surrounding agrupadores element belongs to
// TFuncaoCampoZET::salvaXML.
void TFuncaoAgrupadores::salvaXML(QStringList &pXML) const
{
    for (const auto &a : m_itens) {
        pXML << QStringLiteral("    <agrupar>") << elementoXML(7, "nome", a->Nome) << elementoXML(7, "chave", a->Chave)
             << elementoXML(7, "chavepai", a->ChavePai) << elementoXML(7, "soma", a->Soma)
             << elementoXML(7, "condicao", a->Condicao);
        // The break record is written only together with the flag, so an IdRegistroDaQuebra on a
        // grouper that does not clear at a break is not kept in the XML. The flag is written as S,
        // not as the Y used by yn.
        if (a->LimpaNaQuebra)
            pXML << QStringLiteral("       <limpanaquebra>S</limpanaquebra>")
                 << elementoXML(7, "idregistroquebra", a->IdRegistroDaQuebra);
        // The operation is written as A or I, and carregaXML turns either letter back into the
        // same operation.
        pXML << elementoXML(7, "operacaoagrupador", TFuncaoAgrupador::traduzOperacaoAgrupadorParaString(a->OperacaoAgrupador))
             << QStringLiteral("    </agrupar>");
    }
}

// Builds a field function from its XML element and gives ownership to the caller. AOwner is the
// field it belongs to; it may be null, in which case the default rule name ends without a field
// name.
std::unique_ptr<TFuncaoCampoZET> TFuncaoCampoZET::carregaXML(TCampoZET *AOwner, const QDomElement &pFuncao)
{
    // A field without a funcao element has no function, and the null result goes straight to
    // setFuncao.
    if (pFuncao.isNull())
        return nullptr;
    auto booleano = [](const QDomNode &no, const char *nome) {
        return obtemValorAtributoXMLBooleano(no, QString::fromLatin1(nome));
    };
    const QDomNode lista = obtemAtributoXML(pFuncao, QStringLiteral("lista"));
    const QDomNode checar = obtemAtributoXML(pFuncao, QStringLiteral("checarlista"));
    const QDomNode digito = obtemAtributoXML(pFuncao, QStringLiteral("digito"));
    // The presence of the lista element is itself the flag that the function has a list of values.
    // The four list options are read only when it is there and are false otherwise.
    const bool temLista = !lista.isNull();
    // The arguments are positional and many are neighbouring booleans, so a swapped pair would
    // compile without complaint. Check the order against the constructor when adding one.
    auto funcao = std::make_unique<TFuncaoCampoZET>(
        AOwner, false, texto(digito, "tipo"), texto(digito, "tipoExpressaoUF"), booleano(pFuncao, "temtabelavirtual"),
        temLista, temLista && booleano(lista, "unicidade"), temLista && booleano(lista, "ordenado"),
        temLista && booleano(lista, "avaliar"), temLista && booleano(lista, "descartar"), texto(checar, "registro"),
        obtemValorAtributoXMLInteiro(checar, QStringLiteral("posicao")), booleano(checar, "resultado_erro"),
        booleano(checar, "verificar_vazio"), texto(checar, "mensagem"), booleano(pFuncao, "soma"));
    const QDomNode agrupadores = obtemAtributoXML(pFuncao, QStringLiteral("agrupadores"));
    // The groupers are made after the function because they keep a pointer to it and get their
    // context through it. The pointer stays valid when the function is returned, since only the
    // unique_ptr moves, not the object.
    if (!agrupadores.isNull()) {
        funcao->m_agrupadores = std::make_unique<TFuncaoAgrupadores>(funcao.get());
        funcao->m_agrupadores->carregaXML(agrupadores.toElement());
    }
    const QDomNode condicao = obtemAtributoXML(pFuncao, QStringLiteral("condicao"));
    // Several rules may follow one another; they are added in document order.
    for (const QDomElement &eRegra : internal::filhos(obtemAtributoXML(condicao, QStringLiteral("regras")))) {
        QString nome = textoAparado(eRegra, "nome");
        if (nome.isEmpty())
            nome = QStringLiteral("Regra do Campo ") + (AOwner ? AOwner->Nome() : QString());
        // Field rules pass an empty text where record rules pass idregistroobrigatorio, so that
        // element is not read here.
        auto regra = std::make_unique<TRegra>(
            nome, texto(eRegra, "tipovalidacao"), texto(eRegra, "perfilvalidacao"), texto(eRegra, "obrigatoriedade"),
            texto(eRegra, "regrageral"), QString(), -1, texto(eRegra, "mensagemgeral"),
            texto(eRegra, "documentacaogeral"), QString(), textoAparado(eRegra, "idregistrocritica"),
            textoAparado(eRegra, "idcampocritica"), textoAparado(eRegra, "idcamporegra"));
        leFatoresXML(*regra, eRegra);
        // The condition is created with the first rule, so a condicao element without rules leaves
        // the function without a condition.
        if (!funcao->m_condicao)
            funcao->m_condicao = std::make_unique<TCondicao>();
        funcao->m_condicao->addRegra(std::move(regra));
    }
    return funcao;
}

// Collects the lines in a list of its own first, so that a function with nothing to say can be
// dropped whole. Each part is written only when it is set, and carregaXML reads the missing ones
// as absent.
void TFuncaoCampoZET::salvaXML(QStringList &pXML) const
{
    QStringList linhas = {QStringLiteral("<funcao>")};
    if (Soma)
        linhas << QStringLiteral("  <soma>Y</soma>");
    if (TemTabelaVirtual)
        linhas << QStringLiteral("  <temtabelavirtual>Y</temtabelavirtual>");
    // The element has to appear whenever the function has a list, even with all four options N,
    // because its presence is what carregaXML reads as the list flag.
    if (TemListaValor)
        linhas << QStringLiteral("  <lista>") << elementoXML(4, "unicidade", yn(UnicidadeLista))
               << elementoXML(4, "ordenado", yn(OrdenadoLista)) << elementoXML(4, "avaliar", yn(AvaliarLista))
               << elementoXML(4, "descartar", yn(DescartarLista)) << QStringLiteral("  </lista>");
    // The record id decides whether the list check is written; without one, the position, message
    // and flags are left out too. The error result takes its text from textoVF, while the empty
    // check uses Y or N.
    if (!IdRegistroChecarLista.isEmpty())
        linhas << QStringLiteral("  <checarlista>") << elementoXML(4, "registro", IdRegistroChecarLista)
               << elementoXML(4, "posicao", QString::number(PosicaoCampoChecarLista))
               << elementoXML(4, "resultado_erro", internal::textoVF(Resultado_erroChecarLista))
               << elementoXML(4, "mensagem", MensagemChecarLista)
               << elementoXML(4, "verificar_vazio", yn(Verificar_vazioChecarLista)) << QStringLiteral("  </checarlista>");
    // An existing condition is wrapped even when it holds no rules, and those two lines are enough
    // to keep the funcao element.
    if (m_condicao) {
        linhas << QStringLiteral("    <condicao>");
        m_condicao->salvaXML(linhas);
        linhas << QStringLiteral("    </condicao>");
    }
    if (m_agrupadores) {
        linhas << QStringLiteral("  <agrupadores>");
        m_agrupadores->salvaXML(linhas);
        linhas << QStringLiteral("  </agrupadores>");
    }
    // The tipoExpressaoUF text is saved only along with a digit type.
    if (!TipoDigito.isEmpty())
        linhas << QStringLiteral("  <digito>") << elementoXML(4, "tipo", TipoDigito)
               << elementoXML(4, "tipoExpressaoUF", TipoDigitoExpressaoUF) << QStringLiteral("  </digito>");
    linhas << QStringLiteral("</funcao>");
    // The opening and closing tags alone make 2 lines. A function with just the sum flag has 3 and
    // is written; one with nothing set adds nothing to the field.
    if (linhas.size() > 2)
        pXML << linhas;
}

// --- Fields ----------------------------------------------------------------------------------

bool TCamposZET::carregarXML(const QDomDocument &pXMLFile, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        // Read once for the whole load, so the flag is not compared again for each field.
        const bool log = m_owner->FlagLog == QLatin1String("Y");
        for (const QDomElement &eRegistro : internal::elementosPorCaminho(pXMLFile, {QStringLiteral("idregistro")})) {
            // The id belongs to the enclosing element, and the fields inside it do not repeat it.
            const QString idRegistro = internal::primeiroAtributo(eRegistro);
            if (log)
                m_owner->Log(QStringLiteral("--> Carregando campos do registro ") + idRegistro);
            for (const QDomElement &e : internal::filhos(eRegistro)) {
                const QString posicao = internal::primeiroAtributo(e);
                const int id = textoParaInteiro(posicao);
                // A field position must lie between 0 and 255: 255 is accepted, 256 and -1 are
                // not. The exception ends the load at this field, and the fields read before it
                // have already been added.
                if (id < 0 || id > 255)
                    throw ELayoutError(QStringLiteral("Posição inválida do campo %1 do registro \"%2\".").arg(posicao, idRegistro));
                if (log)
                    m_owner->Log(QStringLiteral("--> Carregando campos do registro ") + idRegistro +
                                 QStringLiteral(" e posicao ") + posicao);
                // A field without a type becomes type C, and a longer text counts by its first
                // letter only.
                const QString tipo = texto(e, "tipo");
                const QString valorPadrao = texto(e, "valorpadrao");
                // The field is held here until it is complete, so one that fails while being read
                // never reaches the list.
                auto campo = std::make_unique<TCampoZET>(
                    this, idRegistro, id, texto(e, "descricao"), texto(e, "descricaoresumida"), texto(e, "nome"),
                    valorPadrao, texto(e, "msgvalorpadrao"), texto(e, "formato"),
                    texto(e, "obrigatorio") == QLatin1String("Y"), tipo.isEmpty() ? QLatin1Char('C') : tipo[0],
                    obtemValorAtributoXMLInteiro(e, QStringLiteral("tamanho")),
                    obtemValorAtributoXMLInteiro(e, QStringLiteral("decimal")),
                    obtemValorAtributoXMLInteiro(e, QStringLiteral("preenchido")), texto(e, "referencia"));
                // Names and member pointers are paired by index, so both arrays must keep the same
                // order: index 4 reads Saida_ICMS_P into the member at Marcadores[4]. A new flag
                // needs an entry at the same place in both.
                for (size_t f = 0; f < kNomesMarcadores.size(); ++f)
                    campo.get()->*TCampoZET::Marcadores[f] = texto(e, kNomesMarcadores[f]) == QLatin1String("Y");
                campo->DaAplicacao = texto(e, "campodaaplicacao") == QLatin1String("Y");
                // The function is read after the field exists because it receives the field as its
                // owner and uses the field's name for rules that have none.
                campo->setFuncao(TFuncaoCampoZET::carregaXML(campo.get(),
                                                             obtemAtributoXML(e, QStringLiteral("funcao")).toElement()));
                // The plain pointer is taken before the move, which leaves campo empty. This list
                // takes ownership, and the record is given only the pointer.
                TCampoZET *lido = campo.get();
                add(std::move(campo));
                // The record is looked up and used at once, so the record types have to be loaded
                // before their fields.
                m_owner->Registros().getById(idRegistro)->addCampo(lido);
            }
        }
    });
}

// Goes through the records and their fields, not through this list, so the output is grouped by
// record and holds the fields attached with addCampo. A record without fields still gets its
// idregistro element.
bool TCamposZET::salvarXML(QStringList &pXML, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        const TRegistrosZET &registros = m_owner->Registros();
        pXML << internal::declaracaoXML() << QStringLiteral("<campos>");
        for (int r = 0; r < registros.Count(); ++r) {
            const TRegistroZET *registro = registros.getRegistro(r);
            pXML << QStringLiteral("<idregistro id=\"%1\">").arg(atributoXML(registro->Id()));
            for (int i = 0; i < registro->Count(); ++i) {
                const TCampoZET *c = registro->getCampoZET(i);
                pXML << QStringLiteral("<campo id=\"%1\">").arg(c->Id()) << elementoXML(2, "descricao", c->Descricao)
                     << elementoXML(2, "DescricaoResumida", c->DescricaoResumida) << elementoXML(2, "nome", c->Nome());
                // A default value made only of spaces is written as an empty element, so the
                // spaces are not kept.
                pXML << (tiraEspacos(c->ValorPadrao).isEmpty() ? QStringLiteral("  <valorpadrao/>")
                                                               : elementoXML(2, "valorpadrao", c->ValorPadrao));
                pXML << elementoXML(2, "msgvalorpadrao", c->MsgValorPadrao) << elementoXML(2, "formato", c->Formato)
                     << elementoXML(2, "obrigatorio", yn(c->Obrigatorio));
                // The first 18 flags, from Entrada_ICMS_P to DocD_S_Ext, are written for each
                // field as Y or N. The limit depends on the order of kNomesMarcadores, so a name
                // inserted among them moves the boundary.
                for (size_t f = 0; f < 18; ++f) {
                    QString linha = elementoXML(2, kNomesMarcadores[f], yn(c->*TCampoZET::Marcadores[f]));
                    // Puts one space before the last character of the first flag's line. XML
                    // allows white space there in an end tag, so the element's value does not
                    // change.
                    if (f == 0)
                        linha.insert(linha.size() - 1, QLatin1Char(' '));
                    pXML << linha;
                }
                // The last 5 flags, from MarcadorISS to MarcadorIPI, are written only when set.
                for (size_t f = 18; f < kNomesMarcadores.size(); ++f)
                    if (c->*TCampoZET::Marcadores[f])
                        pXML << elementoXML(2, kNomesMarcadores[f], QStringLiteral("Y"));
                // Like those flags, this one is written only when true; the loader compares it
                // with Y.
                if (c->DaAplicacao)
                    pXML << elementoXML(2, "campodaaplicacao", QStringLiteral("Y"));
                pXML << elementoXML(2, "tipo", internal::textoCaractere(c->Tipo))
                     << elementoXML(2, "tamanho", QString::number(c->Tamanho))
                     << elementoXML(2, "decimal", QString::number(c->Decimal))
                     << elementoXML(2, "preenchido", QString::number(c->Preenchido));
                // A blank reference takes the short empty form, as the default value does.
                pXML << (tiraEspacos(c->Referencia).isEmpty() ? QStringLiteral("  <referencia/>")
                                                              : elementoXML(2, "referencia", c->Referencia));
                // The function writes its own funcao element, or nothing when it has no content.
                if (c->Funcao())
                    c->Funcao()->salvaXML(pXML);
                pXML << QStringLiteral("</campo>");
            }
            pXML << QStringLiteral("</idregistro>");
        }
        pXML << QStringLiteral("</campos>");
    });
}

} // namespace tavir
