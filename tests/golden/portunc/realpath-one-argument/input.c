/* Calls realpath with the name alone, without a buffer argument. */
realpath(name);
