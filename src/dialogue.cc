#include "dialogue.h"

#include <string_view>

#include "measures.h"
#include "number_text.h"

namespace {

constexpr std::string_view kBasePrompt = "Fornisci la base:  ";
constexpr std::string_view kHeightPrompt = "Fornisci l'altezza:  ";
constexpr std::string_view kAreaLabel = "L'area del rettangolo dato risulta:  ";
constexpr std::string_view kPerimeterLabel = "Il perimetro del rettangolo dato risulta:  ";
constexpr std::string_view kDiagonalLabel = "La diagonale del rettangolo dato risulta:  ";

// The range error of squaring an infinite dimension, framed by line ends.
constexpr std::string_view kRangeErrorLine = "\r\npow: OVERFLOW error\r\n";

void report_range_error(void* context) {
  const ByteSink& errors = *static_cast<const ByteSink*>(context);
  // Nothing can be done about a failed message write.
  (void)errors.write(errors.context, kRangeErrorLine.data(), kRangeErrorLine.size());
}

void write_result_line(TextOutput& out, std::string_view label, float measure) {
  write_text(out, label);
  write_measure(out, measure);
  write_line_end(out);
}

}  // namespace

std::int32_t run_dialogue(DialogueStreams& streams) {
  // Unassigned dimensions hold +0.
  float base = 0;
  float height = 0;
  write_text(streams.output, kBasePrompt);
  read_dimension(streams.input, streams.output, base);
  write_text(streams.output, kHeightPrompt);
  read_dimension(streams.input, streams.output, height);

  // Each measure is computed just before its own line, so the range-error
  // lines of the diagonal come after the perimeter line.
  const float area_value = area(height, base);
  write_line_end(streams.output);
  write_result_line(streams.output, kAreaLabel, area_value);
  write_result_line(streams.output, kPerimeterLabel, perimeter(height, base));
  const RangeErrorSink range_errors{report_range_error, &streams.errors};
  write_result_line(streams.output, kDiagonalLabel, diagonal(height, base, range_errors));

  return streams.key_wait.wait(streams.key_wait.context);
}
