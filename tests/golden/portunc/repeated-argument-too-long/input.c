/* Nests free calls two deep, then much deeper, between plain statements. */
p = q;
free(free(p));
free(free(free(free(free(free(free(free(free(free(free(free(p))))))))))));
int after;
