// The dialogue's texts as the end-to-end tests expect them on the way out,
// written out here once, independently of the program's own copy.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kBasePrompt = "Fornisci la base:  ";
inline constexpr std::string_view kHeightPrompt = "Fornisci l'altezza:  ";
inline constexpr std::string_view kDiagonalLabel = "La diagonale del rettangolo dato risulta:  ";

// Everything a run writes to standard output when the typed input is not
// echoed there: both prompts, the empty line and the three result lines.
inline std::string expected_output(std::string_view area, std::string_view perimeter,
                                   std::string_view diagonal) {
  std::string text = std::string(kBasePrompt).append(kHeightPrompt).append("\r\n");
  text.append("L'area del rettangolo dato risulta:  ").append(area).append("\r\n");
  text.append("Il perimetro del rettangolo dato risulta:  ").append(perimeter).append("\r\n");
  text.append(kDiagonalLabel).append(diagonal).append("\r\n");
  return text;
}
