#!/usr/bin/python3
"""Writes a convolutional network with random weights and the layout model's signature
(input "images" [1,3,S,S], output "output0" [1,300,6]) whose cost is that of a real
document layout model: about 32 GFLOPs of 3x3 convolutions at S = 1024.

Usage: layout_conv_model.py OUT.onnx [S]
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

# (output channels, stride) of each 3x3 convolution, each followed by ReLU.
LAYERS = [(32, 2), (64, 2), (64, 1), (128, 2), (128, 1), (128, 1), (256, 2), (256, 1), (256, 1)]


def main():
    out_path = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    rng = np.random.default_rng(7)
    nodes, inits = [], []
    x, cin, side, flops = "images", 3, size, 0
    for i, (cout, stride) in enumerate(LAYERS):
        w = (rng.standard_normal((cout, cin, 3, 3)) * np.sqrt(2.0 / (cin * 9))).astype(np.float32)
        b = np.zeros(cout, np.float32)
        inits += [numpy_helper.from_array(w, f"w{i}"), numpy_helper.from_array(b, f"b{i}")]
        nodes.append(helper.make_node("Conv", [x, f"w{i}", f"b{i}"], [f"c{i}"],
                                      kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=[stride, stride]))
        nodes.append(helper.make_node("Relu", [f"c{i}"], [f"r{i}"]))
        side //= stride
        flops += 2 * 9 * cin * cout * side * side
        x, cin = f"r{i}", cout
    nodes.append(helper.make_node("GlobalAveragePool", [x], ["pool"]))
    nodes.append(helper.make_node("Flatten", ["pool"], ["flat"], axis=1))
    wh = (rng.standard_normal((cin, 300 * 6)) * 0.05).astype(np.float32)
    inits.append(numpy_helper.from_array(wh, "wh"))
    inits.append(numpy_helper.from_array(np.zeros(300 * 6, np.float32), "bh"))
    nodes.append(helper.make_node("Gemm", ["flat", "wh", "bh"], ["head"]))
    nodes.append(helper.make_node("Sigmoid", ["head"], ["prob"]))
    inits.append(numpy_helper.from_array(np.array([1, 300, 6], np.int64), "shape"))
    nodes.append(helper.make_node("Reshape", ["prob", "shape"], ["output0"]))
    graph = helper.make_graph(
        nodes, "conv_layout_cost",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, size, size])],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, 300, 6])], initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 14)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, out_path)
    print(f"{flops / 1e9:.1f} GFLOPs", file=sys.stderr)


if __name__ == "__main__":
    main()
