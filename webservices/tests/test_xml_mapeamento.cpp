/*
 * Tests that drive an XML mapper through small local message classes and the service replies. A
 * message class publishes one static table of root element and members, and hands it out through
 * getRttiType(), which is how geraXML() and carregaXML() know what to write or read for a given
 * object. The local classes differ in one rule at a time: root, namespace, mandatory flag, nested
 * message or list. The tests then compare exact output, exact failure texts and objects read back.
 * Date-time results depend on the process time zone, so those tests set TZ for a scope before any
 * conversion.
 */
#include "webservices/mensagens_webservice.h"
#include "webservices/xml_mapeamento.h"

#include "platform/format/date_time.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "webservices/tests/golden_mensagens.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace tavir;
using tavir::test::s;

namespace {

// Small message classes that show the mapper's rules apart from the service messages.

class TItemXML : public TBaseXML
{
public:
    // The table is a function-local static, built on the first call and shared by all objects of
    // the class. Other classes can pass it on by reference, as TLoteXML does for its list, without
    // creating an item.
    static const TClasseXML &classeXML()
    {
        using C = TItemXML;
        // The last argument of each member is the mandatory flag: reading without codigo fails,
        // while an absent descricao or valor is accepted. The order here is also the order of the
        // written elements. The empty braces after the root name leave out xmlns and versao.
        static const TClasseXML c = TClasseXML::de<C>(s("TItemXML"), TRaizXML{s("item"), {}, {}},
                                                      {xml::inteiro<&C::codigo>("codigo", s("codigo"), true),
                                                       xml::texto<&C::descricao>("descricao", s("descricao"), false),
                                                       xml::flutuante<&C::valor>("valor", s("valor"), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    qint32 codigo = 0;
    QString descricao;
    double valor = 0;
};

class TLoteXML : public TBaseXML
{
public:
    // The list must exist before reading, because the mapper fails on a null list instead of
    // creating one. principal can stay null, since a nested message is created when its element is
    // found.
    TLoteXML() : itens(std::make_unique<TListaXML>()) {}
    static const TClasseXML &classeXML()
    {
        using C = TLoteXML;
        // Two members lead to elements called item: principal is a direct child of lote, while the
        // list items sit inside the itens wrapper and take their name from the root in TItemXML's
        // table.
        static const TClasseXML c = TClasseXML::de<C>(
            s("TLoteXML"), TRaizXML{s("lote"), s("http://www.exemplo.gov.br/lote"), s("1.00")},
            {xml::inteiro<&C::numero>("numero", s("numero"), true),
             xml::dataHora<&C::quando>("quando", s("quando"), false),
             xml::mensagem<&C::principal>("principal", s("item"), true),
             xml::lista<&C::itens>("itens", s("itens"), TItemXML::classeXML(), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    qint32 numero = 0;
    format::TDateTime quando = 0;
    std::unique_ptr<TItemXML> principal;
    std::unique_ptr<TListaXML> itens;
};

class TSemRaizXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML()
    {
        using C = TSemRaizXML;
        // With std::nullopt there is no root name at all, so neither reading nor writing can
        // start. The same gap makes the class unusable as a list item, which needs a root name for
        // its element.
        static const TClasseXML c =
            TClasseXML::de<C>(s("TSemRaizXML"), std::nullopt, {xml::texto<&C::x>("x", s("x"), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    QString x;
};

class TSemMembrosXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML()
    {
        // The root is valid but the member list is empty, so reading <vazio> gets past the root
        // check and fails for want of any mapped member.
        static const TClasseXML c = TClasseXML::de<TSemMembrosXML>(s("TSemMembrosXML"), TRaizXML{s("vazio"), {}, {}}, {});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
};

//! A list the constructor does not create.
class TListaAusenteXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML()
    {
        using C = TListaAusenteXML;
        static const TClasseXML c = TClasseXML::de<C>(s("TListaAusenteXML"), TRaizXML{s("lote"), {}, {}},
                                                      {xml::lista<&C::itens>("itens", s("itens"), TItemXML::classeXML(), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    std::unique_ptr<TListaXML> itens;
};

class TListaSemRaizXML : public TBaseXML
{
public:
    TListaSemRaizXML() : itens(std::make_unique<TListaXML>()) {}
    static const TClasseXML &classeXML()
    {
        using C = TListaSemRaizXML;
        // The list itself is valid and created; only its item class has no root. The failure
        // therefore appears when an item is written, and it names TSemRaizXML, not this class.
        static const TClasseXML c = TClasseXML::de<C>(
            s("TListaSemRaizXML"), TRaizXML{s("lote"), {}, {}},
            {xml::lista<&C::itens>("itens", s("itens"), TSemRaizXML::classeXML(), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    std::unique_ptr<TListaXML> itens;
};

//! A nested message under an element that is not its class's root name.
class TOutroNomeXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML()
    {
        using C = TOutroNomeXML;
        // The element is resultado, but the nested class's root is retorno. The mapper looks for
        // the nested root as well, so reading reports retorno as not found even though resultado
        // is there.
        static const TClasseXML c = TClasseXML::de<C>(s("TOutroNomeXML"), TRaizXML{s("x"), {}, {}},
                                                      {xml::mensagem<&C::r>("r", s("resultado"), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    std::unique_ptr<TRetornoXML> r;
};

//! A reply nested in an envelope, and batches listed in a group.
class TEnvelopeXML : public TBaseXML
{
public:
    TEnvelopeXML() : grupo(std::make_unique<TListaXML>()) {}
    static const TClasseXML &classeXML()
    {
        using C = TEnvelopeXML;
        // corpo works as a nested message because its element name equals the root that
        // TRetornoAutorizacaoXML expects. Each entry of grupo is a whole lote, with a nested
        // message and a list of its own.
        static const TClasseXML c = TClasseXML::de<C>(
            s("TEnvelopeXML"), TRaizXML{s("envelope"), {}, {}},
            {xml::mensagem<&C::corpo>("corpo", s("corpo"), false),
             xml::lista<&C::grupo>("grupo", s("grupo"), TLoteXML::classeXML(), false)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    std::unique_ptr<TRetornoAutorizacaoXML> corpo;
    std::unique_ptr<TListaXML> grupo;
};

//! Sets TZ for one scope and puts the old value back.
class ZonaHoraria
{
public:
    explicit ZonaHoraria(const char *pTz)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change to the environment.
        if (const char *antes = std::getenv("TZ"))
            m_antes = QByteArray(antes);
        // A separate flag is kept since an empty m_antes could mean either an unset TZ or one set
        // to an empty string, and the two are restored differently.
        m_tinha = std::getenv("TZ") != nullptr;
        setenv("TZ", pTz, 1);
        // The C library keeps its own zone state; tzset makes it take up the new TZ. The
        // environment belongs to the whole process, so other threads would see the change too.
        tzset();
    }
    ~ZonaHoraria()
    {
        if (m_tinha)
            setenv("TZ", m_antes.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_antes;
    bool m_tinha = false;
};

// A TDateTime is a date part plus a time part, so the two encoded halves are simply added. The
// result is a wall-clock value with no zone attached.
format::TDateTime quando(int a, int m, int d, int h, int mi, int se, int ms = 0)
{
    return format::encodeDate(a, m, d) + format::encodeTime(h, mi, se, ms);
}

// Comparing text at millisecond precision keeps floating-point noise below a millisecond out of
// the comparison, and a failed check prints a readable date.
QString horario(format::TDateTime v) { return format::toQDateTime(v).toString(s("yyyy-MM-dd HH:mm:ss.zzz")); }

TEST(MapeamentoXML, RaizSemAtributosEComNamespaceEVersao)
{
    TItemXML item;
    item.codigo = 7;
    // Optional members are written even when unset: an empty text becomes <descricao/> and a zero
    // becomes 0, never a missing element.
    EXPECT_EQ(item.geraXML(), s("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<item><codigo>7</codigo><descricao/><valor>0</valor></item>\r\n"));
    TLoteXML lote;
    lote.numero = 3;
    const QString texto = lote.geraXML();
    EXPECT_TRUE(texto.startsWith(s("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<lote xmlns=\"http://www.exemplo.gov.br/lote\" versao=\"1.00\"><numero>3</numero>")))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains(s("xmlns=\"\"")));
    EXPECT_TRUE(texto.endsWith(s("</lote>\r\n")));
    // One line break follows the declaration and one follows the root's end tag, so the whole
    // message body is a single line.
    EXPECT_EQ(texto.count(s("\r\n")), 2);
}

// Each failure the mapper reports, with its exact text.
TEST(MapeamentoXML, FalhasComAsMensagensExatas)
{
    struct Caso
    {
        const char *nome;
        std::function<void()> acao;
        QString mensagem;
    };
    // Each input is valid up to the rule under test. For instance, ItemDeOutraClasse supplies the
    // mandatory principal, so that the unknown element inside itens is what fails.
    const Caso casos[] = {
        {"ClasseSemRaizAoLer", [] { TSemRaizXML().carregaXML(s("<x/>")); }, s("Não foi possivel recuperar o atributo TRaizXML")},
        {"ClasseSemRaizAoEscrever", [] { TSemRaizXML().geraXML(); }, s("Não foi possivel recuperar o atributo TRaizXML")},
        {"RaizAusente", [] { TRetornoXML().carregaXML(s("<corpo><cod>1</cod><msg>x</msg></corpo>")); },
         s("O elemento retorno não foi encontrado no XML")},
        {"ObrigatorioAusente", [] { TRetornoXML().carregaXML(s("<retorno><cod>1</cod></retorno>")); },
         s("O elemento msg é obrigatório e não foi encontrado no XML")},
        {"ListaNaoCriada", [] { TListaAusenteXML().carregaXML(s("<lote><itens/></lote>")); },
         s("O property itens é uma lista e não foi criada")},
        {"ClasseSemMembros", [] { TSemMembrosXML().carregaXML(s("<vazio><a>1</a></vazio>")); },
         s("O atributo TElementoXML não foi encontrado em nenhuma property")},
        {"ItemDeListaSemRaizAoEscrever",
         [] {
             TListaSemRaizXML l;
             l.itens->Add(std::make_unique<TSemRaizXML>());
             l.geraXML();
         },
         s("Atributo RaizXML não definido na classe TSemRaizXML")},
        {"AninhadoSemObrigatorio", [] { TLoteXML().carregaXML(s("<lote><numero>1</numero><item><outro/></item></lote>")); },
         s("O elemento codigo é obrigatório e não foi encontrado no XML")},
        {"AninhadoComOutraRaiz",
         [] { TOutroNomeXML().carregaXML(s("<x><resultado><cod>1</cod><msg/></resultado></x>")); },
         s("O elemento retorno não foi encontrado no XML")},
        {"ItemDeOutraClasse", [] { TLoteXML().carregaXML(s("<lote><numero>1</numero><item><codigo>1</codigo></item>"
                                                            "<itens><coisa/></itens></lote>")); },
         s("O elemento item não foi encontrado no XML")},
        {"AutorizacaoSemRetorno",
         [] { TRetornoAutorizacaoXML().carregaXML(s("<corpo><protTransmissao>123</protTransmissao></corpo>")); },
         s("O elemento retorno é obrigatório e não foi encontrado no XML")},
        {"ValorComElementos", [] { TRetornoXML().carregaXML(s("<retorno><cod><a>1</a></cod><msg/></retorno>")); },
         s("O elemento cod contém outros elementos e não um valor")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            c.acao();
            // Reached only if the action returned normally. An exception of another type is not
            // caught below; it leaves the loop, fails the test and skips the remaining rows.
            ADD_FAILURE() << "no failure";
        } catch (const EMapeamentoXML &e) {
            EXPECT_EQ(e.message(), c.mensagem);
        }
    }
}

TEST(MapeamentoXML, ConversoesDeValores)
{
    // Letters in an integer: the conversion error, not a mapping failure.
    TRetornoXML r;
    try {
        r.carregaXML(s("<retorno><cod>abc</cod><msg>m</msg></retorno>"));
        ADD_FAILURE() << "no failure";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), s("'abc' não é um valor inteiro válido"));
    }
    // An empty integer element is 0; an empty text element empties the text.
    r.cod = 9;
    // Both members get values first, since a new object already holds 0 and an empty text and
    // could not show that the empty elements overwrite them.
    r.msg = s("antes");
    r.carregaXML(s("<retorno><cod/><msg></msg></retorno>"));
    EXPECT_EQ(r.cod, 0);
    EXPECT_EQ(r.msg, QString());
    // Names ignore ASCII case, and elements no member names are ignored.
    r.carregaXML(s("<RETORNO><COD>12</COD><Extra>x</Extra><MSG>Aceito</MSG></RETORNO>"));
    EXPECT_EQ(r.cod, 12);
    EXPECT_EQ(r.msg, s("Aceito"));
    // A prefix is part of the name: without namespace processing "ns1:cod" is not "cod".
    EXPECT_THROW(r.carregaXML(s("<retorno xmlns:ns1=\"urn:x\"><ns1:cod>1</ns1:cod><msg/></retorno>")), EMapeamentoXML);
    // Floating point in the program's format.
    TItemXML item;
    // The decimal separator is a comma: 1234,5 reads as 1234.5. The dot in 1.5 further down is a
    // conversion error, not an alternative spelling.
    item.carregaXML(s("<item><codigo>1</codigo><valor>1234,5</valor></item>"));
    EXPECT_DOUBLE_EQ(item.valor, 1234.5);
    item.valor = -0.25;
    EXPECT_TRUE(item.geraXML().contains(s("<valor>-0,25</valor>")));
    EXPECT_THROW(item.carregaXML(s("<item><codigo>1</codigo><valor>1.5</valor></item>")), EConvertError);
    // A text that is not XML fails with the parser's error.
    EXPECT_THROW(r.carregaXML(s("<retorno><cod>")), TavirError);
}

class TPrefixadoXML : public TBaseXML
{
public:
    TPrefixadoXML() : retorno(std::make_unique<TRetornoXML>()) {}
    static const TClasseXML &classeXML()
    {
        using C = TPrefixadoXML;
        // The prefix is written into the mapped names themselves, so ns1:corpo is matched as plain
        // text, not as a namespace plus a local name.
        static const TClasseXML c = TClasseXML::de<C>(s("TPrefixadoXML"), TRaizXML{s("ns1:corpo"), {}, {}},
                                                      {xml::texto<&C::codigo>("codigo", s("ns1:codigo"), true),
                                                       xml::mensagem<&C::retorno>("retorno", s("retorno"), true)});
        return c;
    }
    const TClasseXML &getRttiType() const override { return classeXML(); }
    QString codigo;
    std::unique_ptr<TRetornoXML> retorno;
};

TEST(MapeamentoXML, PrefixoFazParteDoNomeEOAninhadoLeSemDeclaracaoPropria)
{
    // The prefix is declared on the root only; the nested message is read from the element as
    // found, so the missing declaration below does not matter.
    TPrefixadoXML p;
    // XML treats NS1 and ns1 as different prefixes and only ns1 is declared, so a namespace-aware
    // parser would refuse this root. It is accepted here because the full name is compared without
    // regard to ASCII case.
    p.carregaXML(s("<?xml version=\"1.0\"?><NS1:Corpo xmlns:ns1=\"urn:exemplo\"><ns1:CODIGO>A1</ns1:CODIGO>"
                   "<retorno><cod>0</cod><msg>ok</msg></retorno></NS1:Corpo>"));
    EXPECT_EQ(p.codigo, s("A1"));
    EXPECT_EQ(p.retorno->msg, s("ok"));
    // The root comes first, then the members in table order, each as name:kind followed by a comma
    // and a space, including after the last one.
    EXPECT_EQ(p.getPropertys(), s("ns1:corpo:Raiz, ns1:codigo:Elemento, retorno:Elemento, "));
}

TEST(MapeamentoXML, EntidadesExternasNaoSaoBuscadas)
{
    const QString segredo = test::tempDir() + s("/segredo.txt");
    QFile f(segredo);
    // The file has to exist with known content; otherwise a missing file could explain an empty
    // entity. Had it been fetched, msg would read aCONTEUDO-SECRETOb.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("CONTEUDO-SECRETO");
    f.close();
    const QString texto = s("<?xml version=\"1.0\"?><!DOCTYPE retorno [<!ENTITY x SYSTEM \"file://") + segredo +
                          s("\">]><retorno><cod>1</cod><msg>a&x;b</msg></retorno>");
    // The reference to the outside file is dropped, the document read.
    TRetornoXML r;
    r.carregaXML(texto);
    EXPECT_EQ(r.msg, s("ab"));
}

// A message the mapper creates while reading holds only what the text names; the lists its
// constructor makes stay, so the items of a listed batch can be read.
TEST(MapeamentoXML, ObjetosCriadosNaLeitura)
{
    TEnvelopeXML e;
    e.carregaXML(s("<envelope><corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>"
                   "<grupo><lote><numero>1</numero><item><codigo>2</codigo></item>"
                   "<itens><item><codigo>3</codigo></item></itens></lote></grupo></envelope>"));
    ASSERT_TRUE(e.corpo);
    ASSERT_TRUE(e.corpo->retorno);
    EXPECT_EQ(e.corpo->retorno->msg, s("ok"));
    // No ftp element was in the text, so the member stays null, and writing the envelope back must
    // not invent one.
    EXPECT_FALSE(e.corpo->ftp);
    EXPECT_FALSE(e.geraXML().contains(s("<ftp")));
    ASSERT_EQ(e.grupo->Count(), 1);
    const TLoteXML &lote = *e.grupo->itemComo<TLoteXML>(0);
    EXPECT_EQ(lote.principal->codigo, 2);
    ASSERT_EQ(lote.itens->Count(), 1);
    EXPECT_EQ(lote.itens->itemComo<TItemXML>(0)->codigo, 3);
}

TEST(MapeamentoXML, AninhadoAusenteEListaVazia)
{
    // The mandatory nested member is absent: it is left out, and reading the text back fails.
    TLoteXML lote;
    lote.numero = 5;
    const QString texto = lote.geraXML();
    EXPECT_FALSE(texto.contains(s("<item")));
    // A null nested message leaves no trace in the output, but a created, empty list still writes
    // its wrapper element.
    EXPECT_TRUE(texto.contains(s("<itens/>"))) << texto.toStdString();
    TLoteXML relido;
    try {
        relido.carregaXML(texto);
        ADD_FAILURE() << "no failure";
    } catch (const EMapeamentoXML &e) {
        EXPECT_EQ(e.message(), s("O elemento item é obrigatório e não foi encontrado no XML"));
    }
    EXPECT_EQ(relido.numero, 5); // read before the failure
    // With the member: the empty wrapper reads back no item.
    lote.principal = std::make_unique<TItemXML>();
    lote.principal->codigo = 1;
    TLoteXML outro;
    outro.carregaXML(lote.geraXML());
    EXPECT_EQ(outro.itens->Count(), 0);
    ASSERT_TRUE(outro.principal);
    EXPECT_EQ(outro.principal->codigo, 1);
}

TEST(MapeamentoXML, ListaEscritaRelidaESegundaLeituraAcrescenta)
{
    // POSIX zone strings give the hours to add to local time to reach UTC, so the 3 here means an
    // offset of -03:00.
    ZonaHoraria zona("<-03>3");
    TLoteXML lote;
    lote.numero = 42;
    lote.quando = quando(2014, 5, 6, 10, 20, 30);
    lote.principal = std::make_unique<TItemXML>();
    lote.principal->codigo = 1;
    lote.principal->descricao = s("principal & <único>");
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<TItemXML>();
        item->codigo = 10 + i;
        item->descricao = s("item %1").arg(i);
        item->valor = 1.5 * i;
        lote.itens->Add(std::move(item));
    }
    const QString texto = lote.geraXML();
    EXPECT_TRUE(texto.contains(s("<quando>2014-05-06T10:20:30.000-03:00</quando><item><codigo>1</codigo>"
                                 "<descricao>principal &amp; &lt;único&gt;</descricao><valor>0</valor></item>"
                                 "<itens><item><codigo>10</codigo>")))
        << texto.toStdString();
    TLoteXML relido;
    relido.carregaXML(texto);
    // Writing the reread object must give the identical text, which covers order, escaping, number
    // format and the date-time in one comparison.
    EXPECT_EQ(relido.geraXML(), texto);
    ASSERT_EQ(relido.itens->Count(), 3);
    EXPECT_EQ(relido.itens->itemComo<TItemXML>(2)->descricao, s("item 2"));
    EXPECT_DOUBLE_EQ(relido.itens->itemComo<TItemXML>(2)->valor, 3.0);
    // Reading appends to an existing list without clearing it: 3 items plus 3 make 6, and index 3
    // is the first item again, with codigo 10. Use a new object where only the latest text should
    // count.
    relido.carregaXML(texto);
    ASSERT_EQ(relido.itens->Count(), 6);
    EXPECT_EQ(relido.itens->itemComo<TItemXML>(3)->codigo, 10);
}

TEST(MapeamentoXML, DataHoraComODeslocamentoLocal)
{
    // Computed once, outside both scopes: the same wall-clock value is written with -03:00 in one
    // zone and with Z in the other, because the offset comes from the zone in force at the time of
    // writing.
    const format::TDateTime valor = quando(2014, 5, 6, 10, 20, 30, 45);
    {
        ZonaHoraria zona("<-03>3");
        EXPECT_EQ(xml::escreveDataHora(valor), s("2014-05-06T10:20:30.045-03:00"));
        EXPECT_EQ(horario(xml::leDataHora(s("2014-05-06T10:20:30-03:00"))), s("2014-05-06 10:20:30.000"));
        // 13:20:30 UTC is 10:20:30 at -03:00. The .999 is dropped, not rounded up to second 31, so
        // milliseconds are written but do not survive reading.
        EXPECT_EQ(horario(xml::leDataHora(s("2014-05-06T13:20:30.999Z"))), s("2014-05-06 10:20:30.000"));
        // The zero date is written too.
        EXPECT_EQ(xml::escreveDataHora(0), s("1899-12-30T00:00:00.000-03:00"));
    }
    {
        ZonaHoraria zona("UTC");
        EXPECT_EQ(xml::escreveDataHora(valor), s("2014-05-06T10:20:30.045Z"));
        EXPECT_EQ(horario(xml::leDataHora(s("2014-05-06T10:20:30-03:00"))), s("2014-05-06 13:20:30.000"));
        // A date without a time is accepted and means midnight.
        EXPECT_EQ(horario(xml::leDataHora(s("2014-05-06"))), s("2014-05-06 00:00:00.000"));
        // Offsets with minutes count in full: 10:20:30 less 5 h 30 min is 04:50:30 UTC.
        EXPECT_EQ(horario(xml::leDataHora(s("2014-05-06T10:20:30+05:30"))), s("2014-05-06 04:50:30.000"));
    }
    // Day-first order, month 13, hour 25 and plain words all raise the conversion error; none
    // falls back to a zero date.
    for (const char *ruim : {"06/05/2014", "2014-13-01T00:00:00", "2014-05-06T25:00:00", "amanhã"}) {
        SCOPED_TRACE(ruim);
        EXPECT_THROW(xml::leDataHora(s(ruim)), EConvertError);
    }
    // An empty date-time element leaves the member as it was.
    TRetornoTransmissaoXML r;
    // The preset value carries 45 ms, which a parsed date-time would lose, so the equality below
    // shows the member was not touched. The element holds a single space, so blank text counts as
    // empty.
    r.dataInicio = valor;
    r.carregaXML(s("<corpo><retorno><cod>0</cod><msg/></retorno><dataInicio> </dataInicio></corpo>"));
    EXPECT_EQ(r.dataInicio, valor);
}

} // namespace
