# The run of "3 4" with no terminal, for the shell tests and the release
# to source: the exact bytes the program writes to standard output, and
# its status, 255, since the key wait fails at once.
three_and_four_status=255

three_and_four_output() {
  printf '%b' "Fornisci la base:  Fornisci l'altezza:  \r\n" \
    "L'area del rettangolo dato risulta:  12\r\n" \
    "Il perimetro del rettangolo dato risulta:  14\r\n" \
    "La diagonale del rettangolo dato risulta:  5\r\n"
}
