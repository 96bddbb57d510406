import { describe, expect, it } from "vitest";
import { rulesTriedOnEveryElement } from "./everyElementRules";

describe("rules tried on every element", () => {
  it.each([
    // The stock utilities, as the style sheet is built.
    [":where(.divide-y>:not(:last-child)){border-bottom-width:1px}", true],
    [":where(.space-y-2>:not(:last-child)){margin-block-end:.5rem}", true],
    ["*:first-child{margin:0}", true],
    [".list :nth-child(2n){background:red}", true],
    [".a>:empty{display:none}", true],
    ["#list>:first-child{margin:0}", true],
    [":is(.a,:last-child){color:red}", true],
    [":not(.a):last-child{color:red}", true],
    // Narrowed by an element, a class, an id or an attribute.
    [
      ".rows-divided>li:not(:last-child),.rows-divided>div:not(:last-child){border-bottom-width:1px}",
      false,
    ],
    [".last\\:border-0:last-child{border-width:0}", false],
    [".empty\\:hidden:empty{display:none}", false],
    ["[data-row]:last-child{border:0}", false],
    ["#lead:first-child{margin:0}", false],
    [":where(.a>li:last-child){color:red}", false],
    // Asking nothing about siblings.
    ["*,:after,:before{box-sizing:border-box}", false],
    [
      ".has-\\[input\\:focus-visible\\]\\:border-primary:has(:is(input:focus-visible)){color:red}",
      false,
    ],
    ["@media (min-width:80rem){.xl\\:static{position:static}}", false],
    ["@keyframes spin{0%{rotate:0}to{rotate:1turn}}", false],
  ])("%s → %s", (css, flagged) => {
    expect(rulesTriedOnEveryElement(css).length > 0).toBe(flagged);
  });

  it("names each offending selector of a list once", () => {
    expect(rulesTriedOnEveryElement(".a,.b>:last-child,li:last-child,:first-child{x:y}")).toEqual([
      ".b>:last-child",
      ":first-child",
    ]);
  });
});
