/* Stores fork's result: 0 in the child, its id in the parent. */
pid = fork();
