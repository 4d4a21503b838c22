# example: a model written by the test support
# 
FREE
CONSTANT 1
-999.0
CONSTANT 100
