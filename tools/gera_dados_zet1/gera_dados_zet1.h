#pragma once

// Writes files of the older platform's binary data packet (platform/dataset/data_packet.h) and
// the older system's data folders made of them, for the tests of the reader and of the
// migration. Ships in no program.

#include "platform/dataset/data_packet.h"
#include "platform/firebird/fb_value.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavir::zet1 {

//! A field as written: its name, type (kind and varying flag), size, attributes and properties.
struct CampoPacote
{
    QString nome;
    quint16 tipo = 0;
    quint16 tamanho = 0;
    quint16 atributos = 0;
    std::vector<TDataPacketProperty> propriedades;
};

//! A record as written: its status and one value per field; a null value is written null, and
//! a field marked unchanged is written with no value and the unchanged bits.
struct RegistroPacote
{
    quint8 status = 0;
    std::vector<FbValue> valores;
    std::vector<bool> inalterados;
};

//! Fields of each kind the older tables use. Texts are varying, with their width as WIDTH.
CampoPacote texto(const QString &nome, int largura);
//! A text of fixed size, padded with zeros.
CampoPacote textoFixo(const QString &nome, int tamanho);
//! A signed integer of 1, 2, 4 or 8 bytes.
CampoPacote inteiro(const QString &nome, int bytes = 4);
//! An unsigned integer of 1, 2 or 4 bytes.
CampoPacote semSinal(const QString &nome, int bytes = 2);
CampoPacote logico(const QString &nome);
CampoPacote real(const QString &nome);
//! A double with the SUBTYPE "Money".
CampoPacote moeda(const QString &nome);
//! A BCD of `precisao` digits, `casas` of them decimals.
CampoPacote bcd(const QString &nome, int precisao, int casas);
CampoPacote data(const QString &nome);
CampoPacote hora(const QString &nome);
CampoPacote dataHora(const QString &nome);
//! Bytes with the SUBTYPE "Text" (Windows-1252).
CampoPacote memo(const QString &nome);
//! Bytes with the SUBTYPE "Binary".
CampoPacote binario(const QString &nome);

//! The bytes of a packet with these fields and records; `propriedades` are the packet's own.
//! A value is written as its field's kind takes it (texts in Windows-1252, decimals as BCD,
//! dates as day numbers, times as milliseconds).
QByteArray escrevePacote(const std::vector<CampoPacote> &campos, const std::vector<RegistroPacote> &registros,
                         const std::vector<TDataPacketProperty> &propriedades = {});
//! Records of status 0 from rows of values.
std::vector<RegistroPacote> registros(const std::vector<std::vector<FbValue>> &linhas);
//! Writes a packet to a file, making its folder; raises EInOutError when it cannot.
void gravaPacote(const QString &arquivo, const std::vector<CampoPacote> &campos,
                 const std::vector<RegistroPacote> &registros);

//! The fields of an older table as the migration reads it ("Contribuintes", "Movimento",
//! "Identificacao", "Inventario", "Empresa", "Produto", "CupomFiscal", "Aliquota", "CFOPDiario", "Entrada", "ItemEntrada", "ServicoTransporte", "Saida",
//! "ItemSaida", "ServicoTransporteSai", "Observacao", "InventarioTotal", the apuração's per-CFOP
//! tables "EntradasInternas" to "SaidasExterior", "EntradasTotais", "SaidasTotais", the four
//! "Apuracao..." tables, "AjustesApuracao" and "ObrigacoesRecolher"); the sizes are this builder's
//! choice. Raises std::invalid_argument for another name.
std::vector<CampoPacote> camposDaTabela(const QString &tabela);

//! One row of an older table given by field name; the fields not named are null.
using LinhaNomeada = std::vector<std::pair<QString, FbValue>>;

//! An older data folder being built: the taxpayer and period lists in its root, the period
//! tables in `<IE>_<YYYYMM>`.
class TPastaZET1
{
public:
    explicit TPastaZET1(QString pasta) : m_pasta(std::move(pasta)) {}
    const QString &pasta() const noexcept { return m_pasta; }
    //! The folder of a taxpayer's period ("YYYYMM").
    QString pastaDoPeriodo(const QString &ie, const QString &periodo) const;
    //! Writes a table of the catalogue in the root (Contribuintes, Movimento).
    void gravaTabela(const QString &tabela, const std::vector<LinhaNomeada> &linhas) const;
    //! Writes a table of the catalogue in a period folder.
    void gravaTabelaDoPeriodo(const QString &ie, const QString &periodo, const QString &tabela,
                              const std::vector<LinhaNomeada> &linhas) const;

private:
    void grava(const QString &arquivo, const QString &tabela, const std::vector<LinhaNomeada> &linhas) const;
    QString m_pasta;
};

} // namespace tavir::zet1
