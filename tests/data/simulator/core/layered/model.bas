# two-layer test model
# second heading
FREE
