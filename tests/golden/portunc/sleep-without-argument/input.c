/* One sleep call with an empty argument list. */
sleep();
