# two-layer test model
# second heading
FREE
CONSTANT 1
CONSTANT 1
-999.0
CONSTANT 0.0
CONSTANT 0.0
