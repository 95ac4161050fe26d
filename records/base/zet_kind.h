#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace tavir {

// Every record id that has a kind of its own, in the order of the enumeration: X(id) per id.
#define TAVIR_ZET_KINDS(X) \
    X(0000) X(0005) X(0007) X(0020) X(0025) X(0030) X(0035) X(0040) X(0045) X(0100) \
    X(0120) X(0150) X(0175) X(0180) X(0200) X(0205) X(0210) X(0215) X(0400) X(0450) \
    X(0455) X(0460) X(0465) X(0470) \
    X(A020) X(A035) X(A040) X(A045) X(A050) X(A055) X(A200) X(A300) X(A310) X(A350) \
    X(A355) X(A360) X(A365) \
    X(B020) X(B025) X(B030) X(B035) X(B040) X(B045) X(B050) X(B055) X(B350) X(B400) \
    X(B405) X(B450) X(B460) X(B465) X(B455) X(B475) X(B490) X(B700) \
    X(C020) X(C030) X(C035) X(C040) X(C250) X(C255) X(C260) X(C265) X(C300) X(C305) \
    X(C310) X(C315) X(C320) X(C325) X(C550) X(C560) X(C600) X(C605) X(C610) X(C615) \
    X(C700) X(C705) X(C710) X(C715) X(C720) X(C750) X(C755) \
    X(D020) X(D025) X(D030) X(D040) X(D050) X(D060) X(D070) X(D080) X(D090) X(D100) \
    X(D105) X(D180) X(D185) X(D190) X(D200) X(D210) X(D240) X(D250) X(D260) X(D270) \
    X(D280) X(D400) X(D405) X(D410) X(D450) X(D455) \
    X(E020) X(E025) X(E050) X(E055) X(E060) X(E065) X(E080) X(E085) X(E100) X(E105) \
    X(E120) X(E140) X(E300) X(E305) X(E310) X(E330) X(E340) X(E350) X(E360) X(E500) \
    X(E520) X(E525) X(E540) X(E550) X(E560) \
    X(F020) X(F025) X(F030) X(F035) X(F200) X(F205) X(F210) X(F215) X(F220) X(F225) \
    X(F230) X(F250) X(F255) \
    X(G020) X(G025) X(G030) X(G050) X(G175) X(G200) X(G210) X(G215) X(G220) X(G230) \
    X(G240) X(G260) X(G270) X(G400) X(G410) X(G420) X(G430) X(G440) X(G450) X(G460) \
    X(H020) X(H030) X(H040) X(H050) X(H060) \
    X(I010) X(I012) X(I015) X(I020) X(I030) X(I050) X(I051) X(I075) X(I100) X(I150) \
    X(I151) X(I155) X(I200) X(I250) \
    X(J005) X(J100) X(J150) X(J900) X(J930) \
    X(Z020) X(Z025) X(Z050) X(Z200) \
    X(8020) X(8030) X(8040) X(8050) X(8100) X(8110) X(8160) X(8165) X(8170) X(8175) \
    X(8180) X(8500) X(8505) X(8510) X(8515) X(8525) X(8530) X(8535) X(8540) X(8545) \
    X(8550) X(8555) X(8560) X(8565) X(8570) X(8575) X(8580) X(8585) X(8590) X(8595) \
    X(8300) X(8310) \
    X(9020) X(9030) X(9040)

//! The kind of a record object: skIndefinido, then one "skLin" value per record id (stored in
//! one byte). The ids 0002, B470 and G600 to G625 have none and take skIndefinido.
enum TZetKind : std::uint8_t {
    skIndefinido,
#define TAVIR_ZET_KIND_VALOR(id) skLin##id,
    TAVIR_ZET_KINDS(TAVIR_ZET_KIND_VALOR)
#undef TAVIR_ZET_KIND_VALOR
};

//! Number of values of TZetKind (230).
inline constexpr int kQuantidadeZetKind = int(skLin9040) + 1;

//! The kind table's text of a value: "Indefinido" or "Lin" and the record id ("Lin0450").
const QString &textoZetKind(TZetKind kind);
//! The value whose table text equals the text upper-cased and without blanks (U+0020) at either
//! end, compared upper-cased; skIndefinido when none does.
TZetKind zetKindDoTexto(QStringView texto);

} // namespace tavir
