/* Defines one global integer set to zero, and nothing else. */
int layer_check_unit = 0;
