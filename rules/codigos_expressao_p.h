#pragma once

// The one-character codes of the code form of a rule expression, shared by the translator and
// the code-form checker.

namespace tavir::codigo {

inline constexpr char16_t Campo = u'\u00BF';          // a field: the index in the context's field list
inline constexpr char16_t CamposRegistro = u'\u00BE'; // several fields of one record
inline constexpr char16_t Iif = u'\u00BD';
inline constexpr char16_t Case = u'\u00BC';
inline constexpr char16_t Fator = u'\u00BB';
inline constexpr char16_t In = u'\u00DE';
inline constexpr char16_t NotIn = u'\u00DF';
inline constexpr char16_t Previous = u'\u00B9';
inline constexpr char16_t RegYmd = u'\u00B8';
inline constexpr char16_t Sum = u'\u00B7';
inline constexpr char16_t Cop = u'\u00B6';
inline constexpr char16_t LocRef = u'\u00B5';
inline constexpr char16_t GetCampo = u'\u00BA';
inline constexpr char16_t Doc = u'\u00B4';
inline constexpr char16_t Perfil = u'\u00B3';
inline constexpr char16_t DtAtuYmd = u'\u00E5';
inline constexpr char16_t Validacao = u'\u00A7';
inline constexpr char16_t Substr = u'\u00B2';
inline constexpr char16_t DifNum = u'\u00B1';
inline constexpr char16_t LinReg = u'\u00B0';
inline constexpr char16_t LinBlc = u'\u00AF';
inline constexpr char16_t GetAgrupador = u'\u00AE';
inline constexpr char16_t GetMax = u'\u00AD';
inline constexpr char16_t GetMin = u'\u00AC';
inline constexpr char16_t Prorate = u'\u00AB';
inline constexpr char16_t Tolerance = u'\u00AA';
inline constexpr char16_t Precision = u'\u00F1';
inline constexpr char16_t IsNull = u'\u00A9';
inline constexpr char16_t LinFile = u'\u00A8';
inline constexpr char16_t Null = u'\u00A6';
inline constexpr char16_t IsNumber = u'\u00A5';
inline constexpr char16_t Number = u'\u00A4';
inline constexpr char16_t Day = u'\u00A3';
inline constexpr char16_t Month = u'\u00A2';
inline constexpr char16_t Year = u'\u00A1';
inline constexpr char16_t MonthYear = u'\u00C6';
inline constexpr char16_t YearMonth = u'\u00C5';
inline constexpr char16_t UfMun = u'\u00D0';
inline constexpr char16_t Trim = u'\u00D8';
inline constexpr char16_t ArrobaTexto = u'\u00F8'; // an at sign inside a text literal
inline constexpr char16_t MarcaInicio = u'\u00FE'; // opens the mark around a checker's error
inline constexpr char16_t MarcaFim = u'\u00FD';    // closes it
inline constexpr char16_t MarcaDivisao = u'\u00F7';

} // namespace tavir::codigo
