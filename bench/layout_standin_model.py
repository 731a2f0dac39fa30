#!/usr/bin/python3
"""Writes a stand-in for the document layout model: random weights, but the real model's
signature (input "images" [1,3,S,S], output "output0" [1,300,6]) and its cost, about
18.5 M parameters and 150 GFLOPs at S = 1024, spread like a YOLO detector's: a strided
backbone of 3x3 convolutions with 1x1 mixing, a top-down neck that upsamples and joins
three scales, and a head on all three.

The 300 output rows are a fixed, plausible page layout (text bands down a letterboxed
page, score 0.9) plus a vanishing share of the network's result, so every convolution
runs on every call while the detections stay stable and the page pipeline has real
regions to translate.

Usage: layout_standin_model.py OUT.onnx [S]
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

rng = np.random.default_rng(11)
nodes, inits = [], []
stats = {"params": 0, "flops": 0}


def conv(x, cin, cout, side_in, k=3, stride=1, act=True):
    """Convolution (with SiLU-like ReLU) on a side_in x side_in map; returns (name, side)."""
    i = len(inits)
    w = (rng.standard_normal((cout, cin, k, k)) * np.sqrt(2.0 / (cin * k * k))).astype(np.float32)
    b = np.zeros(cout, np.float32)
    inits.extend([numpy_helper.from_array(w, f"w{i}"), numpy_helper.from_array(b, f"b{i}")])
    pad = k // 2
    out = f"c{i}"
    nodes.append(helper.make_node("Conv", [x, f"w{i}", f"b{i}"], [out], kernel_shape=[k, k],
                                  pads=[pad] * 4, strides=[stride, stride]))
    side = side_in // stride
    stats["params"] += w.size + b.size
    stats["flops"] += 2 * k * k * cin * cout * side * side
    if act:
        nodes.append(helper.make_node("Relu", [out], [out + "r"]))
        out += "r"
    return out, side


def block(x, ch, side, repeats):
    """A residual stage: repeats of (1x1, 3x3) with a skip, as in a C2f block."""
    for _ in range(repeats):
        y, _ = conv(x, ch, ch // 2, side, k=1)
        y, _ = conv(y, ch // 2, ch, side, k=3)
        s = f"add{len(nodes)}"
        nodes.append(helper.make_node("Add", [x, y], [s]))
        x = s
    return x


def concat(a, b):
    out = f"cat{len(nodes)}"
    nodes.append(helper.make_node("Concat", [a, b], [out], axis=1))
    return out


def upsample(x):
    out = f"up{len(nodes)}"
    scales = f"sc{len(nodes)}"
    inits.append(numpy_helper.from_array(np.array([1, 1, 2, 2], np.float32), scales))
    nodes.append(helper.make_node("Resize", [x, "", scales], [out], mode="nearest"))
    return out


def main():
    out_path = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    w = [48, 96, 192, 384, 512]
    # Backbone: strides 2, 4, 8, 16, 32.
    x, s = conv("images", 3, w[0], size, stride=2)
    x, s = conv(x, w[0], w[1], s, stride=2)
    x = block(x, w[1], s, 3)
    x, s = conv(x, w[1], w[2], s, stride=2)
    p3 = block(x, w[2], s, 5)
    s3 = s
    x, s = conv(p3, w[2], w[3], s, stride=2)
    p4 = block(x, w[3], s, 4)
    s4 = s
    x, s = conv(p4, w[3], w[4], s, stride=2)
    p5 = block(x, w[4], s, 2)
    s5 = s
    # Neck: top-down to stride 8, then bottom-up again.
    t4 = concat(upsample(p5), p4)
    t4, _ = conv(t4, w[4] + w[3], w[3], s4, k=1)
    t4 = block(t4, w[3], s4, 1)
    t3 = concat(upsample(t4), p3)
    t3, _ = conv(t3, w[3] + w[2], w[2], s3, k=1)
    t3 = block(t3, w[2], s3, 1)
    d4, _ = conv(t3, w[2], w[2], s3, stride=2)
    d4 = concat(d4, t4)
    d4, _ = conv(d4, w[2] + w[3], w[3], s4, k=1)
    d5, _ = conv(d4, w[3], w[3], s4, stride=2)
    d5 = concat(d5, p5)
    d5, _ = conv(d5, w[3] + w[4], w[4], s5, k=1)
    # Head: a 3x3 conv per scale, pooled and mixed into the 300 x 6 rows.
    pooled = []
    for name, ch, side in ((t3, w[2], s3), (d4, w[3], s4), (d5, w[4], s5)):
        h, _ = conv(name, ch, ch, side)
        p = f"gap{len(nodes)}"
        nodes.append(helper.make_node("GlobalAveragePool", [h], [p]))
        f = f"flat{len(nodes)}"
        nodes.append(helper.make_node("Flatten", [p], [f], axis=1))
        pooled.append((f, ch))
    feats = f"feats{len(nodes)}"
    nodes.append(helper.make_node("Concat", [f for f, _ in pooled], [feats], axis=1))
    cin = sum(c for _, c in pooled)
    wh = (rng.standard_normal((cin, 300 * 6)) * 0.05).astype(np.float32)
    inits.append(numpy_helper.from_array(wh, "wh"))
    inits.append(numpy_helper.from_array(np.zeros(300 * 6, np.float32), "bh"))
    stats["params"] += wh.size + 300 * 6
    nodes.append(helper.make_node("Gemm", [feats, "wh", "bh"], ["head"]))
    nodes.append(helper.make_node("Sigmoid", ["head"], ["prob"]))

    # The fixed layout in input pixels of a letter page letterboxed into S x S: the page is
    # 0.773 S wide and centred, its text area cut into ten bands.
    rows = np.zeros((300, 6), np.float32)
    page_w = 0.773 * size
    left = (size - page_w) / 2 + 0.12 * page_w
    right = (size + page_w) / 2 - 0.12 * page_w
    top, bottom = 0.09 * size, 0.91 * size
    band = (bottom - top) / 10
    for i in range(10):
        rows[i] = [left, top + i * band, right, top + (i + 1) * band - 4, 0.9, 1]
    inits.append(numpy_helper.from_array(rows.reshape(-1), "layout"))
    inits.append(numpy_helper.from_array(np.array([1e-3], np.float32), "tiny"))
    nodes.append(helper.make_node("Mul", ["prob", "tiny"], ["jitter"]))
    nodes.append(helper.make_node("Add", ["jitter", "layout"], ["rows"]))
    inits.append(numpy_helper.from_array(np.array([1, 300, 6], np.int64), "shape"))
    nodes.append(helper.make_node("Reshape", ["rows", "shape"], ["output0"]))

    graph = helper.make_graph(
        nodes, "layout_standin",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, size, size])],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, 300, 6])], initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 14)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, out_path)
    print(f"{stats['params'] / 1e6:.1f} M parameters, {stats['flops'] / 1e9:.0f} GFLOPs", file=sys.stderr)


if __name__ == "__main__":
    main()
