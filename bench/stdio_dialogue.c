/* The dialogue as a C programmer would write it with stdio, for comparison:
   the same prompts, labels and line ends, no key wait. */
#include <math.h>
#include <stdio.h>

int main(void) {
  float base = 0, height = 0;
  printf("Fornisci la base:  ");
  scanf("%f", &base);
  printf("Fornisci l'altezza:  ");
  scanf("%f", &height);
  printf("\r\nL'area del rettangolo dato risulta:  %g\r\n", (double)(height * base));
  printf("Il perimetro del rettangolo dato risulta:  %g\r\n", 2.0 * base + 2.0 * height);
  printf("La diagonale del rettangolo dato risulta:  %g\r\n",
         sqrt((double)height * height + (double)base * base));
  return -1;
}
