#pragma once

// A started main data module over a database that also holds the apuração, quadro, accountant
// and ISS tables the period engine writes (the test layout does not carry them), a taxpayer
// with its accountant and profile, and a period engine with a fixed clock and recorded dialogs.

#include "database/datamodules/tests/inicio_teste.h"
#include "periods/operacoes_movimento.h"
#include "periods/tests/tabelas_motor_teste.h"

#include <QDir>

#include <optional>

namespace tavir::test {

class Periodo : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        if (HasFatalFailure())
            return;
        // The first start, the engine's tables and the taxpayer are made once per build of the
        // test program and copied: the tests of this fixture look at the start that follows.
        const QStringList doMotor = tabelasDoMotor();
        const QStringList comandos = {
            // The identification columns of the authority's layout that the test layout does not carry.
            QStringLiteral("alter table T101_IDENTIFICACAO add T101_PRF_ISS smallint, add T101_PRF_ICMS smallint, "
                           "add T101_PRF_RIDF smallint, add T101_PRF_RUDF smallint, add T101_PRF_LMC smallint, "
                           "add T101_PRF_RV smallint, add T101_PRF_RI smallint, add T101_IND_EC varchar(1), "
                           "add T101_IND_ISS smallint, add T101_IND_ICMS smallint, add T101_IND_IPI smallint, "
                           "add T101_IND_ST varchar(1), add T101_IND_RI varchar(1), add T101_IND_AT varchar(1), "
                           "add T101_IND_RT varchar(1), add T101_UF_GR varchar(2), add T101_CRED varchar(20)"),
            QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, CNPJ, IE, UF, COD_MUN, ENDE, NUM, BAIRRO, CEP, "
                           "IND_PETR, IND_IMUN, IND_ISS, IND_ICMS) values (1, 'Padaria D''Ouro Ltda', '11222333000181', "
                           "'123456789', 'BA', 2927408, 'Rua Chile', '12', 'Centro', 40020000, 0, 1, 1, 0)"),
            QStringLiteral("insert into CONTADOR (CONTRIBUINTE, NOME, CPF, CRC, UF, COD_MUN, EMAIL) values "
                           "(1, 'José D''Ávila', '52998224725', 'BA012345O8', 'BA', '2927408', 'contador@example.com')"),
            QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS, PRF_ICMS, "
                           "PRF_ISS, PRF_RIDF, PRF_LMC, PRF_RV, PRF_RUDF, PRF_RI) values "
                           "(1001, 1, 'f', '2024-03-01', '2024-03-31', 0, 2, 9, 1, 1, 1, 1, 1)"),
        };
        preparaDadosGuardados(QStringLiteral("periodo"), (doMotor + comandos).join(QStringLiteral("\n;\n")).toUtf8(), [&] {
            ASSERT_TRUE(inicia());
            dm.reset();
            completaEsquema(doMotor);
            completaEsquema(comandos);
        });
        ASSERT_TRUE(inicia());
        // The identification dataset reads the columns the test layout does not carry.
        TClientDataSet *ident = dm->FindClientDataSet(QStringLiteral("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        TAmbienteMovimento amb;
        amb.Hoje = [] { return QDate(2024, 6, 15); };
        amb.Mensagem = [this](TTipoMensagem t, const QString &texto) { mensagens.emplace_back(t, texto); };
        amb.Pergunta = [this](const QString &p) {
            perguntas.append(p);
            return resposta;
        };
        amb.AntesDeGravar = [this](const QString &tabela) {
            gravadas.append(tabela);
            if (tabela == falharEm)
                throw EDatabaseError(QStringLiteral("falha provocada em ") + tabela);
        };
        motor.emplace(*dm, amb);
    }

    void TearDown() override
    {
        motor.reset();
        Inicio::TearDown();
    }

public:
    //! The tables the engine writes that the test layout lacks, with their one-row keys. The
    //! database gets the one-row indexes of these tables at the next start.
    static QStringList tabelasDoMotor() { return test::tabelasDoMotorTeste(); }

    //! Every period table the engine writes, as the tests count them.
    static QStringList tabelasContadas()
    {
        return {QStringLiteral("T101_IDENTIFICACAO"),      QStringLiteral("T108_CONTABILISTA"),
                QStringLiteral("T260_ISSPERIODOAPURACAO"), QStringLiteral("T382_ICMSPERIODOAPURACAO"),
                QStringLiteral("T386_ICMSAJUSTEAPURACAO"), QStringLiteral("T388_ICMSAPURACAO"),
                QStringLiteral("T390_IPIPERIODOAPURACAO"), QStringLiteral("T396_IPIAPURACAO"),
                QStringLiteral("T805_QCC"),                QStringLiteral("T807_QCCCREDITOACUMULADO"),
                QStringLiteral("T811_QAF"),                QStringLiteral("T551_INVENTARIO")};
    }

protected:
    //! "TABLE=n" for each counted table: the period's rows in it.
    QStringList linhasPorTabela(int m)
    {
        // One attachment for all the tables: an attachment costs more than the count.
        FbAttachment a;
        anexa(a);
        QStringList out;
        for (const QString &t : tabelasContadas())
            out.append(t + QLatin1Char('=') + colunaEm(a, QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(t).arg(m)).value(0));
        return out;
    }

    //! The period's key counters.
    QStringList contadores(int m)
    {
        return coluna(QStringLiteral("select TABELA || '.' || CAMPO from CONTROLEAUTOINCREMENTO where TABELA starting with '%1' "
                                     "order by 1")
                          .arg(m, 7, 10, QLatin1Char('0')));
    }

    QString status(int m)
    {
        return coluna(QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(m)).value(0);
    }

    //! A new period, of March 2024 and document D unless told otherwise.
    TNovoMovimento novo(const char16_t *obrigatoriedade = u"D", const char16_t *periodo = u"032024")
    {
        TNovoMovimento d;
        d.Contribuinte = 1;
        d.PeriodoFiscal = QString::fromUtf16(periodo);
        d.Obrigatoriedade = QString::fromUtf16(obrigatoriedade);
        d.PerfilOriginal = QStringLiteral("f");
        d.SaldoCredorAnterior = FbValue::numeric(125050, 2);
        d.CredAcumReman = FbValue::numeric(10000, 2);
        return d;
    }

    //! True when the stored checksum of the period row is the one its dataset computes.
    bool checkRegConfere(int m)
    {
        TClientDataSet &cds = dm->cdsMovimento;
        cds.Close();
        dm->Movimento.sqlds.Close();
        cds.Open();
        if (!cds.Locate(QStringLiteral("MOVIMENTO"), FbValue(m)))
            return false;
        return cds.FieldByName(QStringLiteral("CHECKREG")).AsString() == TDM::calcCheck(cds);
    }

    std::optional<TOperacoesMovimento> motor;
    bool resposta = true;
    QString falharEm;
    QStringList gravadas;
};

} // namespace tavir::test
